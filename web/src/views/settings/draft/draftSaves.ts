// The saves of the whole draft: "保存设置", and the preset actions that store the draft with one preset saved,
// removed or restored.

import type { AppSettings, ImagePromptPreset } from "../../../bridge/settingsRecords";
import type { Tone } from "../../../state/notices/noticeLists";
import { errorText } from "../../../lib/errorText";
import { trimText } from "../../../lib/text";
import { recyclePreset, removeFromRecycleBin, type RecycledPreset } from "../templateLibrary/presetRecycleBin";
import { ownSave, type SettingsPageStore } from "./pageState";
import { tidyDraft } from "./tidy";

export interface SaveOptions {
  silent?: boolean;
}

// What the settings page uses of the page state container and of its surroundings.
export interface SettingsPageDeps {
  userId(): string;
  saveSettings(settings: AppSettings, options?: SaveOptions): Promise<AppSettings>;
  saveServiceApiKey(serviceId: string, value: string, options?: SaveOptions): Promise<AppSettings>;
  clearServiceApiKey(serviceId: string, options?: SaveOptions): Promise<AppSettings>;
  notify(tone: Tone, title: string, message: string): void;
  storage: Storage | undefined;
  now(): Date;
  randomId(): string;
}

export const UNNAMED_PRESET = "未命名预置";
const presetName = (preset: ImagePromptPreset) => trimText(preset.name) || UNNAMED_PRESET;

// Tidies `draft` and saves it; the page's draft and saved record become the answer. A refusal shows its own
// notice; a failure shows `failureTitle` with its text. Answers the saved record, or undefined.
async function saveTidied(
  store: SettingsPageStore,
  deps: SettingsPageDeps,
  draft: AppSettings,
  silent: boolean,
  failureTitle: string,
): Promise<AppSettings | undefined> {
  const tidied = tidyDraft(draft);
  if (tidied.refusal) {
    deps.notify("info", tidied.refusal.title, tidied.refusal.text);
    return undefined;
  }
  store.set({ saving: true });
  try {
    const saved = await ownSave(store, () => deps.saveSettings(tidied.settings, { silent }));
    store.set({ saved, draft: saved });
    return saved;
  } catch (error) {
    deps.notify("error", failureTitle, errorText(error));
    return undefined;
  } finally {
    store.set({ saving: false });
  }
}

// Where the whole draft is saved from. The settings page's own button announces the save with the container's
// notice, which speaks of appearance and task preferences; the integration tab's save stores providers, models
// and their allocation, so it says only that the settings were saved.
export type DraftSaveOrigin = "settings-page" | "integration-tab";

export async function saveWholeDraft(store: SettingsPageStore, deps: SettingsPageDeps, origin: DraftSaveOrigin = "settings-page"): Promise<boolean> {
  const ownNotice = origin === "integration-tab";
  const saved = await saveTidied(store, deps, store.get().draft, ownNotice, "设置保存失败");
  if (saved && ownNotice) deps.notify("success", "设置已保存", "");
  return saved !== undefined;
}

export async function savePreset(store: SettingsPageStore, deps: SettingsPageDeps, presetId: string): Promise<boolean> {
  const preset = store.get().draft.imagePromptPresets.find((entry) => entry.id === presetId);
  if (!preset) return false;
  const saved = await saveTidied(store, deps, store.get().draft, true, "图像预置保存失败");
  if (saved) deps.notify("success", "图像预置已保存", `“${presetName(preset)}”已保存。`);
  return saved !== undefined;
}

// Puts the preset back as last saved, or removes it when it was never saved.
export function cancelPresetEdit(store: SettingsPageStore, presetId: string): void {
  const { saved, draft } = store.get();
  const stored = saved.imagePromptPresets.find((entry) => entry.id === presetId);
  const presets = stored
    ? draft.imagePromptPresets.map((entry) => (entry.id === presetId ? stored : entry))
    : draft.imagePromptPresets.filter((entry) => entry.id !== presetId);
  store.set({ draft: { ...draft, imagePromptPresets: presets } });
}

export const MANAGED_PRESET_HINT = "管理员推送预置只能由管理员撤回";

// Answers the recycle bin after the deletion, or undefined when nothing was deleted.
export async function deletePreset(
  store: SettingsPageStore,
  deps: SettingsPageDeps,
  presetId: string,
): Promise<RecycledPreset[] | undefined> {
  const draft = store.get().draft;
  const preset = draft.imagePromptPresets.find((entry) => entry.id === presetId);
  if (!preset) return undefined;
  if (preset.managedCode) {
    deps.notify("info", "预置不可删除", "管理员推送的预置只能由管理员撤回。");
    return undefined;
  }
  const without = { ...draft, imagePromptPresets: draft.imagePromptPresets.filter((entry) => entry !== preset) };
  const saved = await saveTidied(store, deps, without, true, "删除预置失败");
  if (!saved) return undefined;
  const bin = recyclePreset(deps.storage, deps.userId(), preset, deps.now());
  deps.notify("success", "预置已移入回收站", `“${presetName(preset)}”将在 30 天后自动清理。`);
  return bin;
}

// Answers the recycle bin after the restore, or undefined when nothing was restored.
export async function restorePreset(
  store: SettingsPageStore,
  deps: SettingsPageDeps,
  entry: RecycledPreset,
): Promise<RecycledPreset[] | undefined> {
  const draft = store.get().draft;
  if (draft.imagePromptPresets.some((preset) => preset.id === entry.preset.id)) {
    deps.notify("info", "预置已存在", "当前列表中已经有同 ID 的预置，无需重复恢复。");
    return undefined;
  }
  const withPreset = { ...draft, imagePromptPresets: [...draft.imagePromptPresets, entry.preset] };
  const saved = await saveTidied(store, deps, withPreset, true, "恢复预置失败");
  if (!saved) return undefined;
  const bin = removeFromRecycleBin(deps.storage, deps.userId(), entry.preset.id, deps.now());
  deps.notify("success", "预置已恢复", `“${presetName(entry.preset)}”已恢复到预置列表。`);
  return bin;
}
