import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { PendingUpdate, UpdateProgressEvent } from "../../bridge/updater";
import { UPDATE_EXPIRED, UpdateChecker } from "./updateChecker";
import {
  CHECK_UPDATE_EVENT,
  REMIND_AFTER_KEY,
  SKIPPED_UPDATE_KEY,
  UPDATE_CHECK_STATE_EVENT,
  UPDATE_PUBLISHED_EVENT,
} from "./updateRules";
import type { UpdateService } from "./updateService";

function pending(version = "0.6.0", rawJson: Record<string, unknown> = {}): PendingUpdate {
  return { rid: 7, currentVersion: "0.5.14", version, date: null, body: "修复若干问题", rawJson };
}

function setup(options: { offer?: PendingUpdate | null; online?: boolean } = {}) {
  let offer = options.offer === undefined ? pending() : options.offer;
  let online = options.online ?? true;
  const notices: [string, string, string][] = [];
  const states: boolean[] = [];
  const released: number[] = [];
  let installProgress: UpdateProgressEvent[] = [];
  const install = vi.fn(async (_update: PendingUpdate, onProgress: (event: UpdateProgressEvent) => void) => {
    installProgress.forEach(onProgress);
    return "更新安装完成，正在重启 Velmora AI。";
  });
  const service: UpdateService = {
    currentVersion: async () => "0.5.14",
    checkHeaders: async () => ({ Authorization: "Bearer t" }),
    check: vi.fn(async () => offer),
    release: async (update) => void released.push(update.rid),
    install,
  };
  const onState = (event: Event) => states.push((event as CustomEvent<{ checking: boolean }>).detail.checking);
  window.addEventListener(UPDATE_CHECK_STATE_EVENT, onState);
  const checker = new UpdateChecker({
    service,
    notify: (tone, title, message) => notices.push([tone, title, message]),
    online: () => online,
    storage: () => localStorage,
    now: () => Date.now(),
    target: window,
  });
  return {
    checker,
    service,
    install,
    notices,
    states,
    released,
    setOffer: (next: PendingUpdate | null) => (offer = next),
    setOnline: (next: boolean) => (online = next),
    setInstallProgress: (events: UpdateProgressEvent[]) => (installProgress = events),
    dispose: () => window.removeEventListener(UPDATE_CHECK_STATE_EVENT, onState),
  };
}

beforeEach(() => localStorage.clear());

describe("a check", () => {
  it("opens the dialog for a newer version and announces the check around it", async () => {
    const t = setup();
    await t.checker.check("automatic");
    expect(t.checker.getState().info).toMatchObject({ latestVersion: "0.6.0", notes: "修复若干问题", forced: false });
    expect(t.states).toEqual([true, false]);
    expect(t.service.check).toHaveBeenCalledWith({ Authorization: "Bearer t" }, 30_000);
    t.dispose();
  });

  it("reports nothing new or a failure only to a user who asked", async () => {
    const t = setup({ offer: null });
    await t.checker.check("automatic");
    expect(t.notices).toEqual([]);
    await t.checker.check("manual");
    expect(t.notices).toEqual([["info", "当前已是最新版本", "当前版本 0.5.14"]]);

    vi.mocked(t.service.check).mockRejectedValueOnce("网络请求失败：timeout").mockRejectedValueOnce("网络请求失败：timeout");
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    await t.checker.check("automatic");
    expect(warn).toHaveBeenCalledWith("Automatic update check failed:", "网络请求失败：timeout");
    await t.checker.check("manual");
    expect(t.notices.at(-1)).toEqual(["error", "无法检查更新", "网络请求失败：timeout"]);

    t.setOnline(false);
    await t.checker.check("automatic");
    expect(t.notices).toHaveLength(2);
    await t.checker.check("manual");
    expect(t.notices.at(-1)).toEqual(["error", "无法检查更新", "当前网络不可用，请联网后重试。"]);
    warn.mockRestore();
    t.dispose();
  });

  it("is dropped while another runs, and an automatic one while the dialog is open", async () => {
    const t = setup();
    const first = t.checker.check("automatic");
    await t.checker.check("manual");
    await first;
    expect(t.service.check).toHaveBeenCalledTimes(1);
    await t.checker.check("automatic");
    expect(t.service.check).toHaveBeenCalledTimes(1);
    await t.checker.check("manual");
    expect(t.service.check).toHaveBeenCalledTimes(2);
    expect(t.released).toEqual([7]); // the new check let go of the update it held
    t.dispose();
  });
});

describe("the user's answers", () => {
  it("skipping keeps automatic checks quiet about that version, not a manual check", async () => {
    const t = setup();
    await t.checker.check("manual");
    await t.checker.skip();
    expect(t.checker.getState().info).toBeNull();
    expect(localStorage.getItem(SKIPPED_UPDATE_KEY)).toBe("0.6.0");
    expect(t.notices.at(-1)).toEqual(["info", "已跳过 0.6.0", "此版本不再自动提醒；仍可通过顶栏“检查更新”手动安装。"]);
    await t.checker.check("automatic");
    expect(t.checker.getState().info).toBeNull();
    await t.checker.check("manual");
    expect(t.checker.getState().info?.latestVersion).toBe("0.6.0");
    t.dispose();
  });

  it("a forced update cannot be skipped but can be put off for six hours", async () => {
    const t = setup({ offer: pending("0.6.0", { forced: true }) });
    const before = Date.now();
    await t.checker.check("automatic");
    await t.checker.skip();
    expect(t.checker.getState().info?.forced).toBe(true);
    await t.checker.remindLater();
    expect(t.checker.getState().info).toBeNull();
    expect(Number(localStorage.getItem(REMIND_AFTER_KEY))).toBeGreaterThanOrEqual(before + 21_600_000);
    await t.checker.check("automatic");
    expect(t.checker.getState().info).toBeNull();
    await t.checker.check("manual");
    expect(t.checker.getState().info).not.toBeNull();
    expect(localStorage.getItem(REMIND_AFTER_KEY)).toBeNull();
    t.dispose();
  });

  it("installs with progress, and leaves the dialog open with the error when it fails", async () => {
    const t = setup();
    await t.checker.check("manual");
    t.install.mockRejectedValueOnce("更新包签名校验失败。");
    await t.checker.install();
    expect(t.checker.getState()).toMatchObject({ installing: false, error: "更新包签名校验失败。" });
    expect(t.notices.at(-1)).toEqual(["error", "更新失败", "更新包签名校验失败。"]);

    t.setInstallProgress([
      { event: "Started", data: { contentLength: 200 } },
      { event: "Progress", data: { chunkLength: 50 } },
    ]);
    const seen: number[] = [];
    const stop = t.checker.subscribe(() => seen.push(t.checker.getState().progress.downloaded));
    await t.checker.install();
    stop();
    expect(seen).toContain(50);
    expect(t.checker.getState().info).toBeNull();
    expect(t.notices.at(-1)).toEqual(["info", "更新已准备", "更新安装完成，正在重启 Velmora AI。"]);
    t.dispose();
  });

  it("nothing closes the dialog while it installs", async () => {
    const t = setup();
    await t.checker.check("manual");
    let finish: (text: string) => void = () => undefined;
    t.install.mockImplementationOnce(() => new Promise((resolve) => (finish = resolve)));
    const installing = t.checker.install();
    await t.checker.remindLater();
    await t.checker.skip();
    expect(t.checker.getState()).toMatchObject({ installing: true, info: { latestVersion: "0.6.0" } });
    expect(localStorage.getItem(REMIND_AFTER_KEY)).toBeNull();
    finish("更新安装完成，正在重启 Velmora AI。");
    await installing;
    expect(t.checker.getState().info).toBeNull();
    t.dispose();
  });

  it("an install after a failed second check asks for a new check", async () => {
    const t = setup();
    await t.checker.check("manual");
    // The second check lets go of the update it held, then fails: the dialog stays, the update is gone.
    vi.mocked(t.service.check).mockRejectedValueOnce("网络请求失败：timeout");
    await t.checker.check("manual");
    expect(t.checker.getState().info).not.toBeNull();
    await t.checker.install();
    expect(t.install).not.toHaveBeenCalled();
    expect(t.checker.getState().error).toBe(UPDATE_EXPIRED);
    t.dispose();
  });
});

describe("the triggers", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("check 2.5 s after ready, every 30 minutes, on coming back online and on request", async () => {
    const t = setup({ offer: null });
    const stop = t.checker.startTriggers();
    await vi.advanceTimersByTimeAsync(2_499);
    expect(t.service.check).toHaveBeenCalledTimes(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(t.service.check).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1_800_000);
    expect(t.service.check).toHaveBeenCalledTimes(2);
    window.dispatchEvent(new Event("online"));
    await vi.advanceTimersByTimeAsync(0);
    expect(t.service.check).toHaveBeenCalledTimes(3);
    window.dispatchEvent(new CustomEvent(CHECK_UPDATE_EVENT, { detail: { manual: true, source: "manual" } }));
    await vi.advanceTimersByTimeAsync(0);
    expect(t.notices).toEqual([["info", "当前已是最新版本", "当前版本 0.5.14"]]);
    window.dispatchEvent(new CustomEvent(CHECK_UPDATE_EVENT, { detail: { manual: false } }));
    await vi.advanceTimersByTimeAsync(0);
    expect(t.service.check).toHaveBeenCalledTimes(5);
    expect(t.notices).toHaveLength(1);

    stop();
    await vi.advanceTimersByTimeAsync(1_800_000);
    window.dispatchEvent(new Event("online"));
    expect(t.service.check).toHaveBeenCalledTimes(5);
    t.dispose();
  });

  it("two release announcements a second apart lead to one check 1.8 s after the second", async () => {
    const t = setup({ offer: null });
    const stop = t.checker.startTriggers();
    await vi.advanceTimersByTimeAsync(2_500);
    vi.mocked(t.service.check).mockClear();
    window.dispatchEvent(new CustomEvent(UPDATE_PUBLISHED_EVENT, { detail: { version: "0.6.0" } }));
    await vi.advanceTimersByTimeAsync(1_000);
    window.dispatchEvent(new CustomEvent(UPDATE_PUBLISHED_EVENT, { detail: { version: "0.6.0" } }));
    await vi.advanceTimersByTimeAsync(1_799);
    expect(t.service.check).toHaveBeenCalledTimes(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(t.service.check).toHaveBeenCalledTimes(1);
    stop();
    t.dispose();
  });
});
