// The settings page's tabs and the requests of other screens to open one of them.

import type { AppSettings } from "../../bridge/settingsRecords";
import { isCustomMode } from "../../state/settings/pools";
import { readStoredText, removeStored } from "../../state/webStorage";
import { isTemplateCategory } from "./templateLibrary/templateCategories";

export type SettingsTabId = "integration" | "templates" | "general" | "appearance";

export interface SettingsTab {
  id: SettingsTabId;
  label: string;
  help: string;
}

const ALL_TABS: readonly SettingsTab[] = [
  { id: "integration", label: "API 整合", help: "供应商、模型与功能分配" },
  { id: "templates", label: "模板库", help: "集中管理提示词模板" },
  { id: "general", label: "通用", help: "本地、上传与更新" },
  { id: "appearance", label: "外观与帮助", help: "界面与安全说明" },
];

// The integration tab exists only while the saved settings use the user's own providers.
export function settingsTabs(saved: AppSettings): SettingsTab[] {
  return ALL_TABS.filter((tab) => tab.id !== "integration" || isCustomMode(saved));
}

const OLD_INTEGRATION_IDS = ["connection", "models", "pools"];

// The tab a request names, as far as it exists now; anything unknown opens the general tab.
export function resolveTab(requested: string | null, saved: AppSettings): SettingsTabId {
  const custom = isCustomMode(saved);
  const id = requested !== null && OLD_INTEGRATION_IDS.includes(requested) ? "integration" : requested;
  if (id === "integration") return custom ? "integration" : "general";
  return ALL_TABS.some((tab) => tab.id === id) ? (id as SettingsTabId) : settingsTabs(saved)[0].id;
}

export const VIEW_TARGET_KEY = "vl-settings-view-target";
export const TEMPLATE_TARGET_KEY = "vl-settings-template-target";

export interface OpeningTarget {
  tab: SettingsTabId;
  templateCategory?: string;
}

// What the page opens at: a template category another screen asked for wins, then a requested tab, else the
// first tab. Both requests are used up.
export function takeOpeningTarget(storage: Storage | undefined, saved: AppSettings): OpeningTarget {
  const view = readStoredText(storage, VIEW_TARGET_KEY);
  const template = readStoredText(storage, TEMPLATE_TARGET_KEY);
  removeStored(storage, VIEW_TARGET_KEY);
  removeStored(storage, TEMPLATE_TARGET_KEY);
  if (template !== null && isTemplateCategory(template)) return { tab: "templates", templateCategory: template };
  return { tab: view === null ? settingsTabs(saved)[0].id : resolveTab(view, saved) };
}
