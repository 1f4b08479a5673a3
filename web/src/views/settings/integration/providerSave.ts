// Saving one kind's service list with its keys, in a fixed order: first the settings (so every key operation
// finds its service), then the keychain clean-up of removed services, then the typed keys. Each keychain step
// checks first that the same user is still signed in, so a key never lands in another account.

import type { ApiServiceProfile, AppSettings, ServiceKind } from "../../../bridge/settingsRecords";
import { errorText } from "../../../lib/errorText";
import { SERVICE_LIST_KEYS, isManagedServiceId } from "../../../state/settings/features";
import { serviceList } from "../../../state/settings/lookup";
import { trimText, trimmedBaseUrl } from "../../../lib/text";
import type { SettingsPageDeps } from "../draft/draftSaves";
import { withUserEdits } from "../draft/draftSync";
import { ownSave, type SettingsPageStore } from "../draft/pageState";
import { clearPendingKeys, type PendingKeyCleanup } from "./pendingCleanup";
import { poolsWithout } from "./modelLibraryEdits";
import { PROTOCOL_OPTIONS, categoryOfKind } from "./providers";

export interface ProviderServicesChange {
  kind: ServiceKind;
  profiles: ApiServiceProfile[];
  activeId: string;
  // Typed keys by service id.
  keys: Record<string, string>;
  removedIds: string[];
  // "later": the save is the first step of a connection test or a discovery, whose answer the user reads next;
  // a success notice now would tell them all is well before the test has said so. Failures are always told.
  successNotice?: "now" | "later";
}

export const CLEANUP_STOPPED = "账号已切换，本次密钥清理已停止；请切回原账号后重试。";
export const KEY_SAVE_STOPPED = "账号已切换，本次密钥保存已停止；请切回原账号后重试。";

const INCOMPLETE = { title: "服务配置不完整", text: "请填写服务名称和有效的 http/https 服务地址后再保存。" };

export function isHttpUrl(text: string): boolean {
  try {
    const url = new URL(text);
    return url.protocol === "http:" || url.protocol === "https:";
  } catch {
    return false;
  }
}

const sameManaged = (a: ApiServiceProfile, b: ApiServiceProfile) =>
  a.name === b.name && a.baseUrl === b.baseUrl && a.protocol === b.protocol && a.builtin === b.builtin;

// The managed default services must come back unchanged, with no key given and none removed.
function changesManaged(saved: ApiServiceProfile[], change: ProviderServicesChange): boolean {
  const before = saved.filter((profile) => isManagedServiceId(profile.id));
  const after = change.profiles.filter((profile) => isManagedServiceId(trimText(profile.id)));
  if (before.length !== after.length) return true;
  if (!before.every((profile) => after.some((other) => other.id === profile.id && sameManaged(profile, other)))) return true;
  if (Object.keys(change.keys).some(isManagedServiceId)) return true;
  return change.removedIds.some(isManagedServiceId);
}

function tidyProfile(profile: ApiServiceProfile): ApiServiceProfile {
  return { ...profile, id: trimText(profile.id), name: trimText(profile.name), baseUrl: trimmedBaseUrl(profile.baseUrl) };
}

function incomplete(kind: ServiceKind, profiles: ApiServiceProfile[], removedIds: string[]): boolean {
  if (profiles.length === 0 && removedIds.length === 0) return true;
  const protocols = PROTOCOL_OPTIONS[kind].map((option) => option.value);
  return profiles.some(
    (profile, index) =>
      !profile.id ||
      !profile.name ||
      !profile.baseUrl ||
      profiles.findIndex((other) => other.id === profile.id) !== index ||
      !protocols.includes(profile.protocol) ||
      !isHttpUrl(profile.baseUrl),
  );
}

function settingsPatch(settings: AppSettings, change: ProviderServicesChange, profiles: ApiServiceProfile[]) {
  const keys = SERVICE_LIST_KEYS[categoryOfKind(change.kind)];
  const active = profiles.find((profile) => profile.id === change.activeId);
  const patch: Partial<AppSettings> = {
    providerChannelsMigrated: true,
    providerModelLibraryMigrated: true,
    [keys.list]: profiles,
    [keys.active]: active?.id ?? "",
    [keys.baseUrl]: active?.baseUrl ?? "",
    [keys.keyFlag]: profiles.some((profile) => profile.keyConfigured),
  };
  const removed = new Set(change.removedIds);
  const gone = settings.modelLibrary.filter((record) => removed.has(record.serviceId));
  if (gone.length > 0) {
    patch.modelLibrary = settings.modelLibrary.filter((record) => !removed.has(record.serviceId));
    patch.modelPools = poolsWithout(settings.modelPools, new Set(gone.map((record) => record.id)));
  }
  return { patch, activeName: active?.name };
}

export async function saveProviderServices(
  store: SettingsPageStore,
  deps: SettingsPageDeps,
  cleanup: PendingKeyCleanup,
  change: ProviderServicesChange,
): Promise<boolean> {
  const keys = SERVICE_LIST_KEYS[categoryOfKind(change.kind)];
  const userId = deps.userId();
  const savedBefore = store.get().saved;
  if (changesManaged(serviceList(savedBefore, categoryOfKind(change.kind)), change)) {
    deps.notify("info", "默认渠道不可修改", "请添加或编辑自定义供应商。");
    return false;
  }
  const profiles = change.profiles.map(tidyProfile);
  if (incomplete(change.kind, profiles, change.removedIds)) {
    deps.notify("info", INCOMPLETE.title, INCOMPLETE.text);
    return false;
  }
  if (profiles.length > 0 && !profiles.some((profile) => profile.id === change.activeId)) {
    deps.notify("info", "请选择当前服务", "当前服务必须来自已保存的服务列表。");
    return false;
  }

  // Stage "settings": the patch goes onto the last saved record; the draft shows it at once.
  const { patch, activeName } = settingsPatch(savedBefore, change, profiles);
  const draftBefore = store.get().draft;
  const patchedKeys = Object.keys(patch) as (keyof AppSettings)[];
  store.set({ draft: { ...draftBefore, ...patch } });
  try {
    const saved = await ownSave(store, () => deps.saveSettings({ ...savedBefore, ...patch }, { silent: true }));
    const draft = withUserEdits(saved, store.get().draft, savedBefore, patchedKeys);
    store.set({ saved, draft });
  } catch (error) {
    store.set({ draft: draftBefore });
    deps.notify("error", "服务配置保存失败", errorText(error));
    return false;
  }

  // Stage "secret-cleanup".
  if (change.removedIds.length > 0) cleanup.add(change.removedIds);
  try {
    await ownSave(store, () => clearPendingKeys(cleanup, change.removedIds, deps, CLEANUP_STOPPED, userId));
  } catch (error) {
    const text = errorText(error);
    cleanup.setLastError(text);
    deps.notify(
      "error",
      "服务已删除，密钥清理未完成",
      `${text} 服务与模型引用已经保存；清理目标已保留，请使用页面顶部的按钮安全重试。`,
    );
    return false;
  }

  // Stage "secret-save".
  const typed = Object.entries(change.keys).filter(
    ([id, value]) => trimText(value) !== "" && profiles.some((profile) => profile.id === id),
  );
  let lastAnswer: AppSettings | undefined;
  try {
    await ownSave(store, async () => {
      for (const [id, value] of typed) {
        if (deps.userId() !== userId) throw new Error(KEY_SAVE_STOPPED);
        lastAnswer = await deps.saveServiceApiKey(id, value, { silent: true });
      }
    });
  } catch (error) {
    deps.notify("error", "服务配置已保存，密钥保存失败", `${errorText(error)} 输入内容仍保留，可再次点击“保存服务”重试。`);
    return false;
  }
  if (typed.length > 0) {
    const stored = new Set(typed.map(([id]) => id));
    const list =
      lastAnswer?.[keys.list] ??
      store.get().saved[keys.list].map((profile) => (stored.has(profile.id) ? { ...profile, keyConfigured: true } : profile));
    const keyFlag = lastAnswer?.[keys.keyFlag] ?? list.some((profile) => profile.keyConfigured);
    const keyPatch = { [keys.list]: list, [keys.keyFlag]: keyFlag };
    store.set((s) => ({ saved: { ...s.saved, ...keyPatch }, draft: { ...s.draft, ...keyPatch } }));
  }

  if (change.successNotice === "later") return true;
  const name = activeName ?? "供应商";
  deps.notify(
    "success",
    "服务配置已保存",
    typed.length > 0
      ? `“${name}”及独立 API Key 已安全保存。`
      : profiles.length === 0 || change.removedIds.length > 0
        ? // The profile that is active after a removal was not chosen by the user, so it is not named.
          "供应商已删除。"
        : `已保存并切换到“${name}”。`,
  );
  return true;
}
