// The state container's start-up, account switch and reactions, over a fake bridge and a stubbed account
// client.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { deferred, type Deferred } from "./testing/deferred";
import type { PlatformSession } from "../bridge/platformRecords";
import type { BootstrapBundle, QueriedVideoTask, VideoTask } from "../bridge/workRecords";
import type { RealtimeCallbacks } from "../platform/realtime";
import type { PlatformClient } from "./environment";
import { BEFORE_NAVIGATION_EVENT } from "./actions/navigation";
import { UPDATE_PUBLISHED_EVENT } from "./session/realtimeReactions";
import type { AppSettings } from "../bridge/settingsRecords";
import type { ManagedCatalogue } from "./settings/catalogue";
import { TEST_CATALOGUE, bundleOf, commandCalls, startHarness, startedHarness, toastTexts, type Harness, type HarnessOptions } from "./testing/harness";
import { testSession } from "./testing/testEnvironment";
import { testTask } from "./testing/tasks";
import { PAGE_RECOVERED_MESSAGE, PAGE_RECOVERED_TITLE } from "./pageAddress";



let h: Harness;
beforeEach(() => localStorage.clear());
afterEach(() => {
  h?.stop();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("start-up", () => {
  it("loads the bundle: canonical statuses, no built-in templates, the managed catalogue merged", async () => {
    h = await startedHarness({
      bundle: {
        tasks: [testTask("a", { status: "Processing" }), testTask("b", { status: "done" })],
        templates: [
          { id: "own", name: "我的", category: "", description: "", prompt: "p", builtin: false, favorite: false },
          { id: "builtin", name: "内置", category: "", description: "", prompt: "p", builtin: true, favorite: false },
        ],
      },
    });
    const state = h.state();
    expect(state.ready).toBe(true);
    expect(state.account.session?.user.id).toBe("u1");
    expect(state.tasks.map((task) => task.status)).toEqual(["in_progress", "completed"]);
    expect(state.templates.map((template) => template.id)).toEqual(["own"]);
    expect(state.mediaTemplates).toEqual([]);
    expect(state.settings.videoApiServices.map((service) => service.id)).toContain("velmora-default-video");
    expect(state.draft.parameters.model).toBe("seedance-2.0-fast-multi");
    // The account switch after the first load asks again, and the key statuses are refreshed.
    expect(commandCalls(h, "bootstrap_app")).toHaveLength(2);
  });

  it("goes back to the page named in the address after the page process ended, says so, and keeps the address current", async () => {
    window.history.replaceState(null, "", "/?recovered#canvas");
    h = await startedHarness({});
    expect(h.state().page).toBe("canvas");
    expect(toastTexts(h)).toContain(`info|${PAGE_RECOVERED_TITLE}|${PAGE_RECOVERED_MESSAGE}`);
    h.actions.setPage("library");
    expect(`${window.location.search}${window.location.hash}`).toBe("#library");
    window.history.replaceState(null, "", "/");
  });

  it("starts on the create page without a word when the address is not a recovery", async () => {
    window.history.replaceState(null, "", "/#canvas");
    h = await startedHarness({});
    expect(h.state().page).toBe("create");
    expect(toastTexts(h).filter((text) => text.includes(PAGE_RECOVERED_TITLE))).toEqual([]);
    window.history.replaceState(null, "", "/");
  });

  it("still becomes ready when the load fails, with the start-up notice", async () => {
    h = await startedHarness({ session: null, commands: { bootstrap_app: () => Promise.reject("数据库错误：磁盘已满") } });
    expect(h.state().ready).toBe(true);
    expect(toastTexts(h)).toEqual(["error|初始化失败|数据库错误：磁盘已满"]);
  });

  it("ends a stored session the platform replaced, with the notice for the sign-in screen", async () => {
    const { PlatformApiError } = await import("../platform/errors");
    h = await startedHarness({
      platform: {
        fetchCurrentUser: async () => {
          throw new PlatformApiError("replaced", 401, "SESSION_REPLACED");
        },
      },
    });
    expect(h.state().account).toMatchObject({ session: null, loading: false, notice: "该账号已在其他位置登录，本地会话已被挤下线。" });
  });

  it("keeps the stored session through other failures", async () => {
    h = await startedHarness({
      platform: {
        fetchCurrentUser: async () => {
          throw new Error("无法连接 Velmora 账号服务。");
        },
      },
    });
    expect(h.state().account.session?.accessToken).toBe(testSession("u1").accessToken);
  });
});

describe("account switch", () => {
  it("empties the tasks at once on sign-out and drops a status answer that comes afterwards", async () => {
    vi.useFakeTimers();
    const answer = deferred<QueriedVideoTask>();
    h = await startedHarness({
      bundle: { tasks: [testTask("a", { status: "queued" })] },
      commands: { query_video_task: () => answer.promise },
    });
    await vi.advanceTimersByTimeAsync(4500);
    expect(commandCalls(h, "query_video_task")).toHaveLength(1);
    await h.actions.logout();
    expect(h.state().tasks).toEqual([]);
    answer.resolve({ task: testTask("a", { status: "completed" }), justCompleted: true });
    await h.settle();
    expect(h.state().tasks).toEqual([]);
    expect(toastTexts(h)).toEqual([]);
  });

  it("applies only the latest switch's bundle", async () => {
    const bundles: Deferred<BootstrapBundle>[] = [];
    let restored: PlatformSession | null = testSession("u1");
    h = startHarness({
      session: restored,
      commands: {
        bootstrap_app: () => {
          if (bundles.length === 0) {
            bundles.push(deferred());
            return bundleOf();
          }
          const answer = deferred<BootstrapBundle>();
          bundles.push(answer);
          return answer.promise;
        },
      },
      platform: { signInWithPassword: async () => (restored = testSession("u2")) },
    });
    await vi.waitFor(() => expect(bundles).toHaveLength(2)); // start-up load, then the switch for u1
    await h.actions.login({ username: "u2", password: "pw" });
    await vi.waitFor(() => expect(bundles).toHaveLength(3));
    bundles[2].resolve(bundleOf({ tasks: [testTask("of-u2")] }));
    await vi.waitFor(() => expect(h.state().tasks.map((t) => t.id)).toEqual(["of-u2"]));
    bundles[1].resolve(bundleOf({ tasks: [testTask("of-u1")] }));
    await h.settle();
    expect(h.state().tasks.map((t) => t.id)).toEqual(["of-u2"]);
    expect(h.state().account.notice).toBe("");
  });
});

describe("page changes", () => {
  it("raises a cancelable event, and none for the current page", async () => {
    h = await startedHarness();
    const seen: unknown[] = [];
    const listener = (event: Event) => {
      seen.push((event as CustomEvent).detail);
      if ((event as CustomEvent).detail.to === "settings") event.preventDefault();
    };
    window.addEventListener(BEFORE_NAVIGATION_EVENT, listener);
    expect(h.actions.setPage("create")).toBe(true);
    expect(h.actions.setPage("settings")).toBe(false);
    expect(h.state().page).toBe("create");
    expect(h.actions.setPage("tasks")).toBe(true);
    expect(h.state().page).toBe("tasks");
    expect(seen).toEqual([
      { from: "create", to: "settings", reason: "page" },
      { from: "create", to: "tasks", reason: "page" },
    ]);
    window.removeEventListener(BEFORE_NAVIGATION_EVENT, listener);
  });
});

describe("realtime reactions", () => {
  async function withRealtime(commands: HarnessOptions["commands"] = {}) {
    let callbacks: RealtimeCallbacks = {};
    const connect = vi.fn((_session: PlatformSession, given: RealtimeCallbacks) => {
      callbacks = given;
      return vi.fn();
    });
    const fetchManagedCatalogue = vi.fn<PlatformClient["fetchManagedCatalogue"]>(async () => TEST_CATALOGUE);
    h = await startedHarness({ commands, platform: { connectRealtime: connect, fetchManagedCatalogue } });
    return { callbacks: () => callbacks, connect, fetchManagedCatalogue };
  }

  it("reloads the catalogue 250 ms after the last change notice, keeping the settings on a failed fetch", async () => {
    const t = await withRealtime();
    vi.useFakeTimers();
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    t.fetchManagedCatalogue.mockClear();
    t.fetchManagedCatalogue.mockRejectedValueOnce(new Error("无法连接 Velmora 账号服务。"));
    const before = h.state().settings;
    const saves = commandCalls(h, "save_settings").length;
    t.callbacks().onCatalogueChanged?.({ reason: "x", emittedAt: "" });
    await vi.advanceTimersByTimeAsync(100);
    t.callbacks().onCatalogueChanged?.({ reason: "y", emittedAt: "" });
    await vi.advanceTimersByTimeAsync(249);
    expect(t.fetchManagedCatalogue).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(t.fetchManagedCatalogue).toHaveBeenCalledTimes(1);
    expect(h.state().settings).toBe(before);
    expect(commandCalls(h, "save_settings")).toHaveLength(saves);
  });

  it("merges a reloaded catalogue into a settings save made while it was fetched, even one still being stored", async () => {
    // The user's save reaches the program during the fetch and is answered only after the catalogue.
    const userSave = deferred<void>();
    const t = await withRealtime({
      save_settings: async (args) => {
        if ((args.settings as AppSettings).theme === "dark") await userSave.promise;
        return args.settings;
      },
    });
    const answer = deferred<ManagedCatalogue>();
    t.fetchManagedCatalogue.mockClear();
    t.fetchManagedCatalogue.mockImplementationOnce(() => answer.promise);
    t.callbacks().onCatalogueChanged?.({ reason: "x", emittedAt: "" });
    await vi.waitFor(() => expect(t.fetchManagedCatalogue).toHaveBeenCalledTimes(1));

    const saved = h.actions.saveSettings({ ...h.state().settings, theme: "dark" }, { silent: true });
    const newer = { version: "8", models: [...TEST_CATALOGUE.models, { serviceId: "velmora-default-video", modelId: "veo-3", category: "video" }] };
    answer.resolve(newer);
    await h.settle();
    userSave.resolve();
    await saved;
    await vi.waitFor(() => expect(h.state().settings.modelLibrary.some((record) => record.modelId === "veo-3")).toBe(true));
    expect(h.state().settings.theme).toBe("dark");
    const stored = commandCalls(h, "save_settings").at(-1)!.args.settings as AppSettings;
    expect([stored.theme, stored.modelLibrary.some((record) => record.modelId === "veo-3")]).toEqual(["dark", true]);
  });

  it("a channel that opens after the machine went offline leaves the account offline", async () => {
    const t = await withRealtime();
    h.env.setOnline(false);
    h.env.window.dispatchEvent(new Event("offline"));
    await h.settle();
    expect(h.state().account.connection).toBe("offline");
    t.callbacks().onOpen?.();
    expect(h.state().account.connection).toBe("offline");
    h.env.setOnline(true);
    t.callbacks().onOpen?.();
    expect(h.state().account.connection).toBe("online");
  });

  it("ends the session when told it was replaced, and announces a published release", async () => {
    const t = await withRealtime();
    const releases: unknown[] = [];
    const onRelease = (event: Event) => releases.push((event as CustomEvent).detail);
    window.addEventListener(UPDATE_PUBLISHED_EVENT, onRelease);
    t.callbacks().onReleasePublished?.({ version: "0.6.0", platform: "linux", arch: "x86_64" });
    expect(releases).toEqual([{ version: "0.6.0", platform: "linux", arch: "x86_64" }]);
    window.removeEventListener(UPDATE_PUBLISHED_EVENT, onRelease);

    const stopFirst = t.connect.mock.results[0].value;
    t.callbacks().onSessionInvalidated?.();
    expect(h.state().account).toMatchObject({ session: null, notice: "登录状态已失效，请重新登录。" });
    expect(stopFirst).toHaveBeenCalled();
  });

  it("announces a polled task as saved only with its video file, and notifies the desktop only then", async () => {
    vi.useFakeTimers();
    h = await startedHarness({
      bundle: { tasks: [testTask("a", { title: "海边" }), testTask("b", { title: "城市" })] },
      commands: {
        query_video_task: (args) =>
          args.id === "a"
            ? { task: testTask("a", { status: "completed", title: "海边", outputPath: "/out/a/video.mp4" }), justCompleted: true }
            : { task: testTask("b", { status: "completed", title: "城市", error: "任务已完成，但接口响应中没有可下载的视频链接。" }), justCompleted: true },
      },
    });
    await vi.advanceTimersByTimeAsync(4500);
    await h.settle();
    expect(toastTexts(h)).toEqual([
      "success|生成完成|《海边》已保存到作品库。",
      "error|视频未保存|任务已完成，但接口响应中没有可下载的视频链接。",
    ]);
    expect(h.env.desktopNotifications).toEqual([["Velmora AI", "《海边》已生成并保存。"]]);
  });

  it("brings finished offline results in with their notices when told one is ready", async () => {
    let callbacks: RealtimeCallbacks = {};
    let answer: VideoTask[] = [];
    h = await startedHarness({
      bundle: { tasks: [testTask("a"), testTask("b")] },
      commands: { sync_offline_video_results: () => answer },
      platform: { connectRealtime: (_session, given) => ((callbacks = given), () => undefined) },
    });
    answer = [
      testTask("a", { status: "completed", title: "海边" }),
      testTask("b", { status: "failed", title: "城市", error: null }),
      testTask("not-in-list", { status: "completed", title: "别处" }),
    ];
    callbacks.onOfflineResultReady?.();
    await vi.waitFor(() => expect(h.state().tasks.map((task) => [task.id, task.status])).toEqual([["a", "completed"], ["b", "failed"]]));
    expect(toastTexts(h)).toEqual([
      "success|离线视频已取回|《海边》已自动保存到作品库。",
      "error|视频任务未完成|《城市》离线回传失败。",
      "success|离线视频已取回|《别处》已自动保存到作品库。",
    ]);
    expect(h.env.desktopNotifications).toEqual([
      ["Velmora AI", "《海边》已生成并保存。"],
      ["Velmora AI", "《别处》已生成并保存。"],
    ]);
  });
});
