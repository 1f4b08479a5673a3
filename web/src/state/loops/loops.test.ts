import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { deferred, type Deferred } from "../testing/deferred";
import type { QueriedVideoTask, VideoTask } from "../../bridge/workRecords";
import { testTask } from "../testing/tasks";
import { DebouncedReload } from "./catalogueReload";
import { CostRefreshLoop, awaitsActualCost } from "./costRefresh";
import { sharedFlight } from "./flight";
import { OfflineSyncLoop } from "./offlineSync";
import {
  FINISHED_WITHOUT_VIDEO,
  TaskPoller,
  USER_STOPPED_TASK_ERROR,
  completionNotice,
  tasksToQuery,
  type TaskPollingPort,
} from "./taskPolling";

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});


describe("task polling", () => {
  function poller(tasks: VideoTask[], concurrency = 3) {
    const answers = new Map<string, Deferred<QueriedVideoTask>>();
    let userId = "u1";
    const stopped = new Set<string>();
    const port = {
      tasks: () => tasks,
      concurrency: () => concurrency,
      userId: () => userId,
      query: vi.fn((id: string) => {
        const answer = deferred<QueriedVideoTask>();
        answers.set(id, answer);
        return answer.promise;
      }),
      wasStopped: (id: string) => stopped.has(id),
      forgetStopped: (id: string) => void stopped.delete(id),
      storeTask: vi.fn(async () => undefined),
      applyTask: vi.fn(),
      completed: vi.fn(),
      now: () => new Date("2025-02-02T00:00:00.000Z"),
    } satisfies TaskPollingPort;
    const loop = new TaskPoller(port);
    return { loop, port, answers, stopped, switchUser: (id: string) => (userId = id) };
  }

  const running = ["a", "b", "c", "d", "e"].map((id) => testTask(id, { status: id === "b" ? "RUNNING" : "queued" }));

  it("queries the first `concurrency` running tasks every 4.5 s, never twice at once", async () => {
    const tasks = [testTask("done", { status: "succeeded", outputPath: "/out/done/video.mp4" }), ...running];
    const t = poller(tasks, 3);
    t.loop.restart();
    vi.advanceTimersByTime(4499);
    expect(t.port.query).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(t.port.query.mock.calls.map(([id]) => id)).toEqual(["a", "b", "c"]);

    // "a" answers; "b" and "c" are still in flight at the next tick.
    t.answers.get("a")!.resolve({ task: testTask("a", { status: "processing" }), justCompleted: false });
    await vi.advanceTimersByTimeAsync(4500);
    expect(t.port.query.mock.calls.map(([id]) => id)).toEqual(["a", "b", "c", "a"]);
    t.loop.stop();
  });

  it("queries at least one task when the setting is below 1", () => {
    const t = poller(running, 0);
    t.loop.tick();
    expect(t.port.query.mock.calls.map(([id]) => id)).toEqual(["a"]);
  });

  it("queries nothing while signed out", () => {
    const t = poller(running);
    t.switchUser("");
    t.loop.tick();
    expect(t.port.query).not.toHaveBeenCalled();
  });

  it("applies an answer, announcing a task that just completed", async () => {
    const t = poller(running.slice(0, 1));
    t.loop.tick();
    const done = testTask("a", { status: "SUCCESS", outputPath: "/out/a/video.mp4" });
    t.answers.get("a")!.resolve({ task: done, justCompleted: true });
    await vi.waitFor(() => expect(t.port.completed).toHaveBeenCalledTimes(1));
    expect(t.port.applyTask).toHaveBeenCalledWith({ ...done, status: "completed" });
  });

  it("drops an answer that arrives after the user changed", async () => {
    const t = poller(running.slice(0, 1));
    t.loop.tick();
    t.switchUser("u2");
    t.answers.get("a")!.resolve({ task: testTask("a", { status: "completed" }), justCompleted: true });
    await vi.advanceTimersByTimeAsync(0);
    expect(t.port.applyTask).not.toHaveBeenCalled();
    expect(t.port.completed).not.toHaveBeenCalled();
  });

  it("stores a task stopped while its query ran as failed, but keeps one that completed", async () => {
    const t = poller(running.slice(0, 2));
    t.loop.tick();
    t.stopped.add("a").add("b");
    t.answers.get("a")!.resolve({ task: testTask("a", { status: "in_progress", progress: 40 }), justCompleted: false });
    t.answers.get("b")!.resolve({ task: testTask("b", { status: "completed", outputPath: "/out/b/video.mp4" }), justCompleted: true });
    await vi.waitFor(() => expect(t.port.applyTask).toHaveBeenCalledTimes(2));
    const stopped = { ...testTask("a", { status: "failed", progress: 40 }), error: USER_STOPPED_TASK_ERROR, updatedAt: "2025-02-02T00:00:00.000Z" };
    expect(t.port.storeTask).toHaveBeenCalledWith(stopped);
    expect(t.port.applyTask).toHaveBeenCalledWith(stopped);
    expect(t.port.applyTask).toHaveBeenCalledWith(expect.objectContaining({ id: "b", status: "completed" }));
    expect(t.port.completed).toHaveBeenCalledTimes(1);
    expect(t.stopped.size).toBe(0);
  });

  it("ignores rate limits without a trace and logs other failures, freeing the task either way", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const t = poller(running.slice(0, 2));
    t.loop.tick();
    t.answers.get("a")!.reject("请求过于频繁（429）");
    t.answers.get("b")!.reject("上游服务错误（500）");
    await vi.advanceTimersByTimeAsync(0);
    expect(warn).toHaveBeenCalledTimes(1);
    expect(String(warn.mock.calls[0])).toContain("500");
    t.loop.tick();
    expect(t.port.query).toHaveBeenCalledTimes(4);
  });
});

describe("tasks finished without a result", () => {
  const finishedBare = (id: string) => testTask(id, { status: "completed" });
  const running = ["a", "b", "c"].map((id) => testTask(id, { status: "in_progress" }));

  it("are asked for once per run, in list order within the concurrency, and announced when their video arrives", async () => {
    const tasks = [testTask("done", { status: "completed", outputPath: "/out/done.mp4" }), finishedBare("bare"), testTask("linked", { status: "completed", outputUrl: "https://cdn/v.mp4" }), ...running];
    expect(tasksToQuery(tasks, 3, new Set()).map((task) => task.id)).toEqual(["bare", "a", "b"]);
    expect(tasksToQuery(tasks, 3, new Set(["bare"])).map((task) => task.id)).toEqual(["a", "b", "c"]);

    const answers = new Map<string, Deferred<QueriedVideoTask>>();
    const port = {
      tasks: () => [finishedBare("bare")],
      concurrency: () => 3,
      userId: () => "u1",
      query: vi.fn((id: string) => {
        const answer = deferred<QueriedVideoTask>();
        answers.set(id, answer);
        return answer.promise;
      }),
      wasStopped: () => false,
      forgetStopped: () => undefined,
      storeTask: vi.fn(async () => undefined),
      applyTask: vi.fn(),
      completed: vi.fn(),
      now: () => new Date(),
    } satisfies TaskPollingPort;
    const loop = new TaskPoller(port);
    loop.tick();
    const fetched = testTask("bare", { status: "completed", outputPath: "/out/bare/video.mp4" });
    answers.get("bare")!.resolve({ task: fetched, justCompleted: false });
    await vi.waitFor(() => expect(port.completed).toHaveBeenCalledWith(fetched));
    loop.tick();
    expect(port.query).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["with a saved video", { outputPath: "/out/a/video.mp4" }, { tone: "success", title: "生成完成", message: "《海边》已保存到作品库。", saved: true }],
    ["with its save failure", { outputUrl: "https://cdn/v.mp4", error: "视频已生成，但自动保存到本机失败：磁盘已满。可在作品库中重新下载。" }, { tone: "error", title: "视频未保存", message: "视频已生成，但自动保存到本机失败：磁盘已满。可在作品库中重新下载。", saved: false }],
    ["with nothing", {}, { tone: "error", title: "视频未保存", message: FINISHED_WITHOUT_VIDEO("海边"), saved: false }],
  ])("are announced by what they hold: %s", (_name, fields, notice) => {
    expect(completionNotice(testTask("a", { status: "completed", title: "海边", ...fields }))).toEqual(notice);
  });
});

describe("offline result sync", () => {
  it("runs at once and every 20 s, one run at a time, for the same user only", async () => {
    let userId = "u1";
    let answer = deferred<VideoTask[]>();
    const port = { userId: () => userId, sync: vi.fn(() => answer.promise), delivered: vi.fn() };
    const loop = new OfflineSyncLoop(port);
    loop.start();
    expect(port.sync).toHaveBeenCalledTimes(1);
    void loop.runNow(); // the realtime channel asks while the first run is under way
    expect(port.sync).toHaveBeenCalledTimes(1);
    answer.resolve([testTask("a", { status: "completed" })]);
    await vi.advanceTimersByTimeAsync(0);
    expect(port.delivered).toHaveBeenCalledTimes(1);

    answer = deferred();
    await vi.advanceTimersByTimeAsync(20_000);
    expect(port.sync).toHaveBeenCalledTimes(2);
    userId = "u2";
    answer.resolve([testTask("b")]);
    await vi.advanceTimersByTimeAsync(0);
    expect(port.delivered).toHaveBeenCalledTimes(1);

    answer = deferred();
    answer.resolve([]);
    await vi.advanceTimersByTimeAsync(20_000);
    expect(port.sync).toHaveBeenCalledTimes(3);
    expect(port.delivered).toHaveBeenCalledTimes(1);
    loop.stop();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(port.sync).toHaveBeenCalledTimes(3);
  });
});

describe("cost refresh", () => {
  const costPending = testTask("c", { status: "completed", remoteId: "r1", costSource: "estimate" });

  it("arms only for finished remote tasks whose cost is not settled", () => {
    expect(awaitsActualCost(costPending)).toBe(true);
    expect(awaitsActualCost({ ...costPending, remoteId: null })).toBe(false);
    expect(awaitsActualCost({ ...costPending, costSource: "legacy_unverifiable" })).toBe(false);
    expect(awaitsActualCost({ ...costPending, costSource: "provider_actual" })).toBe(false);
    expect(awaitsActualCost({ ...costPending, status: "in_progress" })).toBe(false);
  });

  it("calls 3.5 s after arming, then after 15, 30 and 60 s while answers are empty, then waits", async () => {
    const port = { userId: () => "u1", refresh: vi.fn(async () => [] as VideoTask[]), refreshed: vi.fn() };
    const loop = new CostRefreshLoop(port);
    loop.arm(true);
    const callTimes: number[] = [];
    port.refresh.mockImplementation(async () => {
      callTimes.push(Date.now());
      return [];
    });
    const start = Date.now();
    await vi.advanceTimersByTimeAsync(200_000);
    expect(callTimes.map((time) => time - start)).toEqual([3500, 18_500, 48_500, 108_500]);
  });

  it("retries after a failure and hands on a non-empty answer, which arms afresh through the list change", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const port = { userId: () => "u1", refresh: vi.fn(), refreshed: vi.fn() };
    port.refresh.mockRejectedValueOnce("network").mockResolvedValueOnce([costPending]);
    const loop = new CostRefreshLoop(port);
    loop.arm(true);
    await vi.advanceTimersByTimeAsync(3500);
    expect(port.refresh).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(15_000);
    expect(port.refreshed).toHaveBeenCalledWith([costPending]);
    await vi.advanceTimersByTimeAsync(120_000);
    expect(port.refresh).toHaveBeenCalledTimes(2);
  });

  // A call that takes 10 s, re-armed 1 s into it: the new arming's first call comes 3.5 s later, or as soon as
  // the running call ends when that is later, and its empty answers are retried as ever.
  it.each([
    ["ends after the new wait", 10_000, [0, 10_000, 25_000, 55_000, 115_000]],
    ["ends before the new wait", 2_000, [0, 4_500, 19_500, 49_500, 109_500]],
  ])("re-armed during a running call that %s keeps retrying", async (_, callMs, expected) => {
    const callTimes: number[] = [];
    const port = {
      userId: () => "u1",
      refresh: vi.fn(async () => {
        callTimes.push(Date.now());
        if (callTimes.length === 1) await new Promise((resolve) => setTimeout(resolve, callMs));
        return [] as VideoTask[];
      }),
      refreshed: vi.fn(),
    };
    const loop = new CostRefreshLoop(port);
    loop.arm(true);
    await vi.advanceTimersByTimeAsync(3500);
    const start = Date.now();
    await vi.advanceTimersByTimeAsync(1000);
    loop.arm(true);
    await vi.advanceTimersByTimeAsync(300_000);
    expect(callTimes.map((time) => time - start)).toEqual(expected);
  });

  it("re-arming cancels a pending wait; disarming stops it", async () => {
    const port = { userId: () => "u1", refresh: vi.fn(async () => [] as VideoTask[]), refreshed: vi.fn() };
    const loop = new CostRefreshLoop(port);
    loop.arm(true);
    await vi.advanceTimersByTimeAsync(3000);
    loop.arm(true);
    await vi.advanceTimersByTimeAsync(3000);
    expect(port.refresh).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(500);
    expect(port.refresh).toHaveBeenCalledTimes(1);
    loop.arm(false);
    await vi.advanceTimersByTimeAsync(200_000);
    expect(port.refresh).toHaveBeenCalledTimes(1);
  });
});

describe("catalogue reload scheduling", () => {
  it("waits 250 ms after the last request and runs once more for requests during a run", async () => {
    let run = deferred<void>();
    const work = vi.fn(() => run.promise);
    const reload = new DebouncedReload(work);
    reload.request();
    await vi.advanceTimersByTimeAsync(200);
    reload.request();
    await vi.advanceTimersByTimeAsync(249);
    expect(work).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(work).toHaveBeenCalledTimes(1);

    // Two requests during the run give exactly one more run, right after it.
    reload.request();
    await vi.advanceTimersByTimeAsync(250);
    reload.request();
    await vi.advanceTimersByTimeAsync(250);
    expect(work).toHaveBeenCalledTimes(1);
    const first = run;
    run = deferred();
    first.resolve();
    await vi.advanceTimersByTimeAsync(0);
    expect(work).toHaveBeenCalledTimes(2);
    run.resolve();
    await vi.advanceTimersByTimeAsync(1000);
    expect(work).toHaveBeenCalledTimes(2);
  });
});

describe("shared flight", () => {
  it("gives callers during a run the same result and starts afresh after it", async () => {
    const gate = deferred<string>();
    const run = vi.fn<(key: string) => Promise<string>>(() => gate.promise);
    const shared = sharedFlight(run);
    const first = shared("a");
    const second = shared("b");
    gate.resolve("done");
    expect(await Promise.all([first, second])).toEqual(["done", "done"]);
    expect(run).toHaveBeenCalledTimes(1);
    void shared("c");
    expect(run).toHaveBeenCalledTimes(2);
  });
});
