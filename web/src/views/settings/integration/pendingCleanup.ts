// Keys of deleted services that still have to leave the keychain. The list is kept per user in local storage,
// so a clean-up that failed (or was stopped by an account switch) can be retried safely later, even after a
// restart; the last error is kept for the page's alert.

import type { AppSettings } from "../../../bridge/settingsRecords";
import { errorText } from "../../../lib/errorText";
import { allServices } from "../../../state/settings/lookup";
import { readStoredJson, removeStored, writeStoredJson } from "../../../state/webStorage";
import { Store } from "../../../state/store";
import { userStorageKey } from "../templateLibrary/presetRecycleBin";
import type { SettingsPageDeps } from "../draft/draftSaves";

export const PENDING_CLEANUP_KEY = "vl-pending-service-secret-cleanup";

export interface PendingCleanupState {
  userId: string;
  ids: string[];
  lastError: string;
}

export function readPendingIds(storage: Storage | undefined, userId: string): string[] {
  const stored = readStoredJson(storage, userStorageKey(PENDING_CLEANUP_KEY, userId));
  if (!Array.isArray(stored)) return [];
  return [...new Set(stored.filter((id): id is string => typeof id === "string" && id !== ""))];
}

export class PendingKeyCleanup {
  readonly store: Store<PendingCleanupState>;

  constructor(private readonly storage: Storage | undefined, userId: string) {
    this.store = new Store({ userId, ids: readPendingIds(storage, userId), lastError: "" });
  }

  get ids(): string[] {
    return this.store.get().ids;
  }

  // The list follows the signed-in user; a change of user forgets the last error.
  followUser(userId: string): void {
    if (userId === this.store.get().userId) return;
    this.store.set({ userId, ids: readPendingIds(this.storage, userId), lastError: "" });
  }

  add(ids: readonly string[]): void {
    this.write([...new Set([...this.ids, ...ids.filter(Boolean)])]);
  }

  remove(id: string): void {
    this.write(this.ids.filter((entry) => entry !== id));
  }

  setLastError(text: string): void {
    this.store.set({ lastError: text });
  }

  private write(ids: string[]): void {
    const key = userStorageKey(PENDING_CLEANUP_KEY, this.store.get().userId);
    if (ids.length === 0) removeStored(this.storage, key);
    else writeStoredJson(this.storage, key, ids);
    this.store.set({ ids });
  }
}

export const CLEANUP_STOPPED_BY_SWITCH = "账号已切换，本次清理已停止；请切回原账号后重试。";

// Clears the keys of the listed ids one by one, each removed from the list once its key is gone. `stopText`
// is the failure when the signed-in user is no longer `userId`.
export async function clearPendingKeys(
  queue: PendingKeyCleanup,
  ids: readonly string[],
  deps: Pick<SettingsPageDeps, "userId" | "clearServiceApiKey">,
  stopText: string,
  userId = deps.userId(),
): Promise<void> {
  for (const id of ids) {
    if (deps.userId() !== userId) throw new Error(stopText);
    await deps.clearServiceApiKey(id, { silent: true });
    queue.remove(id);
  }
}

// "重试清理密钥": ids a current service uses again leave the list without a call; the others' keys are cleared.
export async function retryPendingCleanup(
  queue: PendingKeyCleanup,
  settings: AppSettings,
  deps: Pick<SettingsPageDeps, "userId" | "clearServiceApiKey" | "notify">,
): Promise<boolean> {
  const inUse = new Set(allServices(settings).map((profile) => profile.id));
  for (const id of queue.ids.filter((entry) => inUse.has(entry))) queue.remove(id);
  const toClear = [...queue.ids];
  try {
    await clearPendingKeys(queue, toClear, deps, CLEANUP_STOPPED_BY_SWITCH);
  } catch (error) {
    const text = errorText(error);
    queue.setLastError(text);
    deps.notify("error", "遗留密钥清理失败", `${text} 清理目标已保留，可再次安全重试。`);
    return false;
  }
  queue.setLastError("");
  deps.notify(
    "success",
    "遗留密钥已清理",
    toClear.length > 0
      ? `已从系统凭据管理器清理 ${toClear.length} 个已删除服务的 API Key。`
      : "清理队列已核对，当前没有需要删除的遗留密钥。",
  );
  return true;
}
