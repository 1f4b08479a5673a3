// The update flow without React: one check at a time, the pending update the program holds, the dialog's state
// and the user's answers (install, remind later, skip), plus the moments at which automatic checks run.

import type { PendingUpdate } from "../../bridge/updater";
import type { Tone } from "../../state/notices/noticeLists";
import { errorText } from "../../lib/errorText";
import { Store } from "../../state/store";
import { removeStored, writeStoredText } from "../../state/webStorage";
import {
  CHECK_INTERVAL_MS,
  CHECK_TIMEOUT_MS,
  CHECK_UPDATE_EVENT,
  FIRST_CHECK_DELAY_MS,
  NO_DOWNLOAD,
  PUBLISHED_CHECK_DELAY_MS,
  REMIND_AFTER_KEY,
  REMIND_LATER_MS,
  SKIPPED_UPDATE_KEY,
  UPDATE_CHECK_STATE_EVENT,
  UPDATE_PUBLISHED_EVENT,
  checkKindOf,
  countDownload,
  offeredSilently,
  updateInformation,
  type CheckKind,
  type CheckUpdateDetail,
  type DownloadCount,
  type UpdateInformation,
} from "./updateRules";
import type { UpdateService } from "./updateService";

export const UPDATE_EXPIRED = "更新信息已失效，请重新检查更新。";

export interface UpdateDialogState {
  info: UpdateInformation | null; // the dialog is open exactly while this is set
  installing: boolean;
  error: string;
  progress: DownloadCount;
}

export interface UpdateCheckerDeps {
  service: UpdateService;
  notify(tone: Tone, title: string, message: string): void;
  online(): boolean;
  storage(): Storage | undefined;
  now(): number;
  // Where the check-state events go and the triggers are listened to.
  target: Window;
}

const CLOSED: UpdateDialogState = { info: null, installing: false, error: "", progress: NO_DOWNLOAD };

export class UpdateChecker {
  private readonly store = new Store<UpdateDialogState>(CLOSED);
  private checking = false;
  private pending: PendingUpdate | null = null;

  constructor(private readonly deps: UpdateCheckerDeps) {}

  readonly getState = this.store.get;
  readonly subscribe = this.store.subscribe;

  private get state(): UpdateDialogState {
    return this.store.get();
  }

  private set(changes: Partial<UpdateDialogState>): void {
    this.store.set(changes);
  }

  private announce(checking: boolean): void {
    this.deps.target.dispatchEvent(new CustomEvent(UPDATE_CHECK_STATE_EVENT, { detail: { checking } }));
  }

  // Failures to release are of no interest: the program forgets the update on the next check anyway.
  private async releasePending(): Promise<void> {
    const pending = this.pending;
    this.pending = null;
    if (pending) await this.deps.service.release(pending).catch(() => undefined);
  }

  async check(kind: CheckKind): Promise<void> {
    if (this.checking || (kind === "automatic" && this.state.info)) return;
    const manual = kind === "manual";
    if (!this.deps.online()) {
      if (manual) this.deps.notify("error", "无法检查更新", "当前网络不可用，请联网后重试。");
      return;
    }
    this.checking = true;
    this.announce(true);
    try {
      await this.releasePending();
      const currentVersion = await this.deps.service.currentVersion();
      const found = await this.deps.service.check(await this.deps.service.checkHeaders(), CHECK_TIMEOUT_MS);
      if (!found) {
        if (manual) this.deps.notify("info", "当前已是最新版本", "当前版本 " + currentVersion);
        return;
      }
      this.pending = found;
      const info = updateInformation(found, currentVersion);
      if (offeredSilently(kind, info, this.deps.storage(), this.deps.now())) {
        await this.releasePending();
        return;
      }
      removeStored(this.deps.storage(), REMIND_AFTER_KEY);
      this.set({ info, installing: false, error: "", progress: NO_DOWNLOAD });
    } catch (error) {
      if (manual) this.deps.notify("error", "无法检查更新", errorText(error));
      else console.warn("Automatic update check failed:", errorText(error));
    } finally {
      this.checking = false;
      this.announce(false);
    }
  }

  // The dialog gives the focus back to where it was when it opened.
  private close(): void {
    this.set(CLOSED);
  }

  async remindLater(): Promise<void> {
    if (!this.state.info || this.state.installing) return;
    writeStoredText(this.deps.storage(), REMIND_AFTER_KEY, String(this.deps.now() + REMIND_LATER_MS));
    await this.releasePending();
    this.close();
  }

  async skip(): Promise<void> {
    const info = this.state.info;
    if (!info || this.state.installing || info.forced) return;
    writeStoredText(this.deps.storage(), SKIPPED_UPDATE_KEY, info.latestVersion);
    removeStored(this.deps.storage(), REMIND_AFTER_KEY);
    await this.releasePending();
    this.close();
    this.deps.notify("info", "已跳过 " + info.latestVersion, "此版本不再自动提醒；仍可通过顶栏“检查更新”手动安装。");
  }

  async install(): Promise<void> {
    if (!this.state.info || this.state.installing) return;
    this.set({ installing: true, error: "" });
    try {
      const pending = this.pending;
      if (!pending) throw new Error(UPDATE_EXPIRED);
      const message = await this.deps.service.install(pending, (event) =>
        this.set({ progress: countDownload(this.state.progress, event) }),
      );
      this.pending = null;
      this.close();
      this.deps.notify("info", "更新已准备", message);
    } catch (error) {
      const text = errorText(error);
      this.set({ error: text });
      this.deps.notify("error", "更新失败", text);
    } finally {
      if (this.state.installing) this.set({ installing: false });
    }
  }

  // The automatic checks and the requests of other views, for as long as the page state is ready. Answers the
  // function that stops them.
  startTriggers(): () => void {
    const { target } = this.deps;
    const automatic = () => void this.check("automatic");
    const first = setTimeout(automatic, FIRST_CHECK_DELAY_MS);
    const interval = setInterval(automatic, CHECK_INTERVAL_MS);
    let published: ReturnType<typeof setTimeout> | undefined;
    const onPublished = () => {
      clearTimeout(published);
      published = setTimeout(automatic, PUBLISHED_CHECK_DELAY_MS);
    };
    const onCheckRequest = (event: Event) =>
      void this.check(checkKindOf((event as CustomEvent<CheckUpdateDetail | null>).detail));
    target.addEventListener("online", automatic);
    target.addEventListener(UPDATE_PUBLISHED_EVENT, onPublished);
    target.addEventListener(CHECK_UPDATE_EVENT, onCheckRequest);
    return () => {
      clearTimeout(first);
      clearInterval(interval);
      clearTimeout(published);
      target.removeEventListener("online", automatic);
      target.removeEventListener(UPDATE_PUBLISHED_EVENT, onPublished);
      target.removeEventListener(CHECK_UPDATE_EVENT, onCheckRequest);
    };
  }
}
