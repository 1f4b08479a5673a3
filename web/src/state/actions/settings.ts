// Saving the settings and the service keys. Every step after a wait checks that the same user is still signed
// in, so a setting or a key is never applied to another account's state.

import { serviceSecretStatuses, removeServiceSecret, storeServiceSecret } from "../../bridge/commands/services";
import { SESSION_EXPIRED_MESSAGE } from "../../bridge/pageCommands";
import type { AppSettings } from "../../bridge/settingsRecords";
import type { AppRuntime } from "../runtime";
import { allServices } from "../settings/lookup";
import { applyKeyStatuses } from "../settings/services";
import { trimText, unique } from "../../lib/text";
import { changedManagedTemplates } from "../sync/managedTemplates";

export interface ActionOptions {
  silent?: boolean; // leave out the success notice
}

// A save that changes a few fields states the change, not a copy: it is laid onto the settings current when
// the save's turn comes, so a catalogue merge that landed after the view's last render is kept, not undone.
export type SettingsChange = (current: AppSettings) => AppSettings;

export const MANAGED_TEMPLATES_NEED_ONLINE = "管理员推送模板需要联网登录后才能保存。";
export const SETTINGS_SAVE_CANCELLED = "账号已切换，设置保存已取消；请在当前账号下重试。";
export const SETTINGS_SAVE_NOT_APPLIED = "账号已切换，设置保存结果未应用；请在当前账号下重试。";
export const SERVICE_NOT_FOUND = "找不到要保存密钥的 API 服务。";

// The kinds older views name a key by: the active service of that category.
export type ApiKeyKind = "seedance" | "openai" | string;

function activeServiceIdOf(settings: AppSettings, kind: ApiKeyKind): string {
  if (kind === "seedance") return settings.activeVideoApiServiceId;
  if (kind === "openai") return settings.activePromptApiServiceId;
  return settings.activeImageApiServiceId;
}

const serviceNamed = (settings: AppSettings, id: string) => allServices(settings).find((profile) => profile.id === id);

function keyFlags(settings: AppSettings): string {
  return JSON.stringify(allServices(settings).map((profile) => [profile.id, profile.keyConfigured]));
}

export function settingsActions(rt: AppRuntime) {
  // Saves for the user and applies the answer while that user is still signed in.
  const saveFor = async (settings: AppSettings | SettingsChange, userId: string, notApplied: string): Promise<AppSettings> => {
    const build = typeof settings === "function" ? settings : () => settings;
    const { saved, applied } = (await rt.saveSettingsInTurn(userId, build))!;
    if (!applied) throw new Error(notApplied);
    return saved;
  };

  const requireUser = (): string => {
    const userId = rt.userId();
    if (!userId) throw new Error(SESSION_EXPIRED_MESSAGE);
    return userId;
  };

  const saveServiceApiKey = async (serviceId: string, value: string, options: ActionOptions = {}) => {
    const userId = requireUser();
    const service = serviceNamed(rt.state().settings, trimText(serviceId));
    if (!service) throw new Error(SERVICE_NOT_FOUND);
    rt.keyStatusGeneration += 1;
    const configured = await storeServiceSecret(userId, service.id, value);
    if (rt.userId() !== userId) throw new Error("账号已切换，密钥已按原账号保存；请切回后刷新状态。");
    const next = applyKeyStatuses(rt.state().settings, configured ? [service.id] : [], [service.id]);
    const saved = await saveFor(next, userId, "账号已切换，密钥保存结果未应用；请切回后刷新状态。");
    if (!options.silent) {
      rt.notify("success", "服务密钥已安全保存", `“${service.name}”将独立使用该密钥，密钥不会进入本地数据库。`);
    }
    return saved;
  };

  const clearServiceApiKey = async (serviceId: string, options: ActionOptions = {}) => {
    const userId = requireUser();
    const id = trimText(serviceId);
    rt.keyStatusGeneration += 1;
    await removeServiceSecret(userId, id);
    if (rt.userId() !== userId) throw new Error("账号已切换，密钥已按原账号清理；请切回后刷新状态。");
    const next = applyKeyStatuses(rt.state().settings, [], [id]);
    const saved = await saveFor(next, userId, "账号已切换，密钥清理结果未应用；请切回后刷新状态。");
    if (!options.silent) {
      const name = serviceNamed(saved, id)?.name;
      rt.notify(
        "info",
        "服务密钥已移除",
        name ? `系统凭据管理器中“${name}”的 API Key 已删除。` : "系统凭据管理器中的 API Key 已删除。",
      );
    }
    return saved;
  };

  return {
    saveSettings: async (settings: AppSettings | SettingsChange, options: ActionOptions = {}): Promise<AppSettings> => {
      const userId = rt.userId();
      const current = rt.state().settings;
      const overrides = changedManagedTemplates(typeof settings === "function" ? settings(current) : settings, current);
      if (overrides.length > 0) {
        if (!userId || !rt.env.online()) throw new Error(MANAGED_TEMPLATES_NEED_ONLINE);
        for (const { code, name, content } of overrides) {
          await rt.authenticated((session) => rt.env.platform.overrideManagedTemplate(session, code, name, content));
        }
      }
      if (rt.userId() !== userId) throw new Error(SETTINGS_SAVE_CANCELLED);
      const saved = await saveFor(settings, userId, SETTINGS_SAVE_NOT_APPLIED);
      if (!options.silent) rt.notify("success", "设置已保存", "界面外观与任务偏好已更新。");
      return saved;
    },

    saveApiKey: (kind: ApiKeyKind, value: string, options?: ActionOptions) =>
      saveServiceApiKey(activeServiceIdOf(rt.state().settings, kind), value, options),

    clearApiKey: (kind: ApiKeyKind, options?: ActionOptions) =>
      clearServiceApiKey(activeServiceIdOf(rt.state().settings, kind), options),

    saveServiceApiKey,
    clearServiceApiKey,

    // Lays the keychain's answer onto the services; an answer older than a key action, or for another user, is
    // dropped.
    refreshServiceKeyStatuses: async (serviceIds?: readonly string[]): Promise<void> => {
      const userId = rt.userId();
      if (!userId) return;
      const known = new Set(allServices(rt.state().settings).map((profile) => profile.id));
      const ids = unique((serviceIds ?? [...known]).map(trimText)).filter((id) => id && known.has(id));
      if (ids.length === 0) return;
      const generation = ++rt.keyStatusGeneration;
      const withKey = await serviceSecretStatuses(userId, ids);
      await rt.saveSettingsInTurn(userId, (current) => {
        const next = applyKeyStatuses(current, withKey, ids);
        const stillCurrent = generation === rt.keyStatusGeneration && rt.userId() === userId;
        return stillCurrent && keyFlags(next) !== keyFlags(current) ? next : null;
      });
    },
  };
}
