import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { readReportQueue, REPORT_QUEUE_KEY } from "./reportQueue";
import { ClientErrorReporter, type ReporterEnvironment } from "./reporter";

const SESSION = { accessToken: "access-1" };

function setup() {
  const posted: Record<string, unknown>[] = [];
  let online = true;
  let now = 1_000_000;
  let failPosts = false;
  const post = vi.fn(async (_session: unknown, body: Record<string, unknown>) => {
    if (failPosts) throw new Error("offline");
    posted.push(body);
  });
  const env: ReporterEnvironment = {
    post,
    now: () => now,
    online: () => online,
    storage: () => localStorage,
    userAgent: () => "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.0 Safari/605.1.15 velmora",
    pagePath: () => "/index.html",
  };
  const reporter = new ClientErrorReporter(env);
  return {
    reporter,
    posted,
    post,
    advance: (ms: number) => (now += ms),
    setOnline: (value: boolean) => (online = value),
    setFailing: (value: boolean) => (failPosts = value),
    queue: () => readReportQueue(localStorage),
  };
}

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

describe("client error reports", () => {
  it("sends a redacted body in its fixed order, the stack left out when there is none", async () => {
    const t = setup();
    t.reporter.setSession(SESSION);
    await t.reporter.report(undefined, "ui.notification", "AI 优化失败: 连接 https://relay.test 失败", undefined, "create");
    await t.reporter.report("error", "window.error", "boom at /home/ann/x", "Error: boom\n at f (/home/ann/app.js:1)", undefined, {
      operation: "submit",
      taskId: 42,
      model: "Bearer abc",
    });
    expect(Object.keys(t.posted[0])).toEqual(["level", "source", "message", "appVersion", "platform", "page", "fingerprint", "context"]);
    expect(t.posted[0]).toMatchObject({
      level: "error",
      source: "ui.notification",
      message: "AI 优化失败: 连接 [URL] 失败",
      appVersion: "0.5.14",
      page: "create",
      context: {},
    });
    expect(t.posted[0].platform).toHaveLength(80);
    expect(t.posted[1]).toMatchObject({
      message: "boom at [LOCAL_PATH]",
      stack: "Error: boom\n at f ([LOCAL_PATH]",
      page: "/index.html",
      context: { operation: "submit", taskId: "42", model: "Bearer [REDACTED]" },
    });
    expect(t.posted[1].fingerprint).toMatch(/^[0-9a-f]{16}$/);
  });

  it("drops everything while signed out, queue included", async () => {
    const t = setup();
    t.setOnline(false);
    await t.reporter.report("error", "window.error", "x");
    expect(t.post).not.toHaveBeenCalled();
    expect(localStorage.getItem(REPORT_QUEUE_KEY)).toBeNull();
  });

  it("drops the same error within 30 s and reports it again after", async () => {
    const t = setup();
    t.reporter.setSession(SESSION);
    await t.reporter.report("error", "window.error", "same");
    t.advance(29_999);
    await t.reporter.report("error", "window.error", "same");
    await t.reporter.report("error", "window.error", "other");
    t.advance(1);
    await t.reporter.report("error", "window.error", "same");
    expect(t.posted.map((body) => body.message)).toEqual(["same", "other", "same"]);
  });

  it("queues offline, keeping the newest 20", async () => {
    const t = setup();
    t.reporter.setSession(SESSION);
    t.setOnline(false);
    for (let i = 1; i <= 21; i += 1) await t.reporter.report("error", "window.error", `error ${i}`);
    expect(t.post).not.toHaveBeenCalled();
    const queued = t.queue().map((body) => body.message);
    expect(queued).toHaveLength(20);
    expect(queued[0]).toBe("error 2");
    expect(queued[19]).toBe("error 21");
  });

  it("sends the queue oldest first on a new session, keeping failures and what was queued meanwhile", async () => {
    const t = setup();
    t.reporter.setSession(SESSION);
    t.setFailing(true);
    await t.reporter.report("error", "window.error", "first");
    await t.reporter.report("error", "window.error", "second");
    expect(t.queue().map((body) => body.message)).toEqual(["first", "second"]);

    // The first post fails, the second succeeds; a report is queued while the pass runs.
    t.post.mockImplementationOnce(async () => {
      t.setOnline(false);
      await t.reporter.report("error", "window.error", "during the pass");
      t.setOnline(true);
      throw new Error("still failing");
    });
    t.setFailing(false);
    t.reporter.setSession({ accessToken: "access-2" });
    await vi.waitFor(() => expect(t.posted.map((body) => body.message)).toEqual(["second"]));
    await vi.waitFor(() => expect(t.queue().map((body) => body.message)).toEqual(["first", "during the pass"]));
  });

  it("a failed report waits in the queue and goes out when the window is online again", async () => {
    const t = setup();
    const remove = t.reporter.install(window);
    t.reporter.setSession(SESSION);
    t.setFailing(true);
    await t.reporter.report("error", "window.error", "lost connection");
    expect(t.queue()).toHaveLength(1);
    t.setFailing(false);
    window.dispatchEvent(new Event("online"));
    await vi.waitFor(() => expect(t.queue()).toHaveLength(0));
    expect(t.posted.map((body) => body.message)).toEqual(["lost connection"]);
    remove();
  });

  it("reports script errors and unhandled rejections from the window, installed once", async () => {
    const t = setup();
    t.reporter.setSession(SESSION);
    const remove = t.reporter.install(window);
    expect(t.reporter.install(window)).toBe(remove);

    window.dispatchEvent(new ErrorEvent("error", { message: "", error: new Error("inner") }));
    const rejection = new Event("unhandledrejection") as PromiseRejectionEvent;
    Object.defineProperty(rejection, "reason", { value: undefined });
    window.dispatchEvent(rejection);
    const withText = new Event("unhandledrejection") as PromiseRejectionEvent;
    Object.defineProperty(withText, "reason", { value: "plain text reason" });
    window.dispatchEvent(withText);

    await vi.waitFor(() => expect(t.posted).toHaveLength(3));
    expect(t.posted.map((body) => [body.source, body.message])).toEqual([
      ["window.error", "未命名脚本错误"],
      ["unhandledrejection", "未处理的异步错误"],
      ["unhandledrejection", "plain text reason"],
    ]);
    expect(t.posted[0].stack).toContain("inner");

    remove();
    window.dispatchEvent(new ErrorEvent("error", { message: "after removal" }));
    await Promise.resolve();
    expect(t.posted).toHaveLength(3);
    expect(t.reporter.install(window)).not.toBe(remove);
  });

  it("treats an unreadable queue as empty", async () => {
    const t = setup();
    localStorage.setItem(REPORT_QUEUE_KEY, "{not json");
    t.reporter.setSession(SESSION);
    t.setOnline(false);
    await t.reporter.report("error", "window.error", "x");
    expect(t.queue().map((body) => body.message)).toEqual(["x"]);
  });
});
