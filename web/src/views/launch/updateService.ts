// What the update dialog asks of the program: check, install and restart, release, and the running version.
// A browser preview has no program behind it: it never finds an update and installs nothing.

import { isDesktop } from "../../bridge/ipc";
import { relaunch } from "../../bridge/shell";
import {
  checkForUpdate,
  downloadAndInstall,
  programVersion,
  releaseUpdate,
  type PendingUpdate,
  type UpdateProgressEvent,
} from "../../bridge/updater";
import { platformAuthorizationHeaders } from "../../platform/session";
import { PAGE_VERSION } from "../../state/appVersion";

export const INSTALLED_RESTARTING = "更新安装完成，正在重启 Velmora AI。";
export const PREVIEW_INSTALLS_NOTHING = "浏览器预览不会安装更新。";

export interface UpdateService {
  currentVersion(): Promise<string>;
  // The headers that let the feed know the account: its token and the device, when signed in.
  checkHeaders(): Promise<Record<string, string>>;
  check(headers: Record<string, string>, timeoutMs: number): Promise<PendingUpdate | null>;
  release(update: PendingUpdate): Promise<void>;
  // Downloads, verifies and installs, then restarts; answers the text to show while the page still runs.
  install(update: PendingUpdate, onProgress: (event: UpdateProgressEvent) => void): Promise<string>;
}

export const programUpdateService: UpdateService = {
  currentVersion: () => programVersion().catch(() => PAGE_VERSION),
  checkHeaders: () => platformAuthorizationHeaders().catch(() => ({})),
  check: checkForUpdate,
  release: releaseUpdate,
  install: async (update, onProgress) => {
    await downloadAndInstall(update, onProgress);
    await relaunch();
    return INSTALLED_RESTARTING;
  },
};

export const previewUpdateService: UpdateService = {
  currentVersion: async () => PAGE_VERSION,
  checkHeaders: async () => ({}),
  check: async () => null,
  release: async () => undefined,
  install: async () => PREVIEW_INSTALLS_NOTHING,
};

export function defaultUpdateService(): UpdateService {
  return isDesktop() ? programUpdateService : previewUpdateService;
}
