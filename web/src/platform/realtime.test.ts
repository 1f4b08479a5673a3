// The realtime channel against a fake WebSocket and fake timers: its address, the messages it understands,
// the reconnect schedule and the close codes that end a session.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { PlatformSession } from "../bridge/platformRecords";
import { installFakeBridge, type FakeBridge } from "../bridge/testing/fakeBridge";
import { connectPlatformRealtime, type RealtimeCallbacks } from "./realtime";

class FakeSocket {
  static opened: FakeSocket[] = [];
  onopen: (() => void) | null = null;
  onmessage: ((event: { data: unknown }) => void) | null = null;
  onerror: (() => void) | null = null;
  onclose: ((event: { code: number }) => void) | null = null;
  closedWith: [number?, string?] | null = null;

  constructor(readonly url: string) {
    FakeSocket.opened.push(this);
  }
  close(code?: number, reason?: string) {
    this.closedWith = [code, reason];
    this.onclose?.({ code: code ?? 1005 });
  }
  // What the server side does.
  open = () => this.onopen?.();
  receive = (data: unknown) => this.onmessage?.({ data: typeof data === "string" ? data : JSON.stringify(data) });
  drop = (code = 1006) => this.onclose?.({ code });
}

const session = { accessToken: "token+/=", user: { id: "u1" } } as PlatformSession;
let bridge: FakeBridge;

const latest = () => FakeSocket.opened.at(-1)!;
const flush = () => vi.advanceTimersByTimeAsync(0);

function connect(callbacks: RealtimeCallbacks = {}) {
  const stop = connectPlatformRealtime(session, callbacks);
  return stop;
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.stubEnv("VITE_PLATFORM_BASE_URL", "https://platform.example");
  vi.stubGlobal("WebSocket", FakeSocket);
  FakeSocket.opened = [];
  bridge = installFakeBridge({ get_platform_device_id: () => "device 1" });
});

afterEach(() => {
  bridge.remove();
  vi.useRealTimers();
  vi.unstubAllEnvs();
  vi.unstubAllGlobals();
});

describe("connectPlatformRealtime", () => {
  it("connects to the platform's WebSocket address with the token and the device id", async () => {
    connect();
    await flush();
    const url = new URL(latest().url);
    expect(url.origin + url.pathname).toBe("wss://platform.example/v1/realtime");
    expect(url.searchParams.get("token")).toBe("token+/=");
    expect(url.searchParams.get("deviceId")).toBe("device 1");
  });

  it("does nothing without a platform address", async () => {
    vi.stubEnv("VITE_PLATFORM_BASE_URL", "");
    connect()();
    await flush();
    expect(FakeSocket.opened).toEqual([]);
  });

  it("hands each message it understands to its callback and ignores the rest", async () => {
    const calls: unknown[] = [];
    const record = (name: string) => (value?: unknown) => calls.push(value === undefined ? name : [name, value]);
    connect({
      onUserChanged: record("user"),
      onTemplatesChanged: record("templates"),
      onTemplateMessagesChanged: record("inbox"),
      onOfflineResultReady: record("offline"),
      onCatalogueChanged: record("catalogue"),
      onReleasePublished: record("release"),
    });
    await flush();
    const socket = latest();
    socket.receive({ type: "account.updated" });
    socket.receive({ type: "points.updated", user: { id: "u1", points: "12.5" } });
    socket.receive({ type: "templates.updated" });
    socket.receive({ type: "template-messages.updated" });
    socket.receive({ type: "video.result.ready" });
    socket.receive({ type: "default-provider.catalog.updated", reason: "admin", emittedAt: "t", extra: 1 });
    socket.receive({ type: "release.published", version: "0.6.0", platform: "linux", arch: "x86_64" });
    socket.receive({ type: "something.else" });
    socket.receive("not json");
    socket.receive("[1]");
    expect(calls).toEqual([
      ["user", { id: "u1", points: 12.5, avatarPreset: "avatar-01" }],
      "templates",
      "inbox",
      "offline",
      ["catalogue", { reason: "admin", emittedAt: "t" }],
      ["release", { version: "0.6.0", platform: "linux", arch: "x86_64" }],
    ]);
  });

  it("reconnects after 1, 2, 4, 8 and then 15 s, and starts over after a successful open", async () => {
    const opened = vi.fn();
    connect({ onOpen: opened });
    await flush();
    const waits: number[] = [];
    for (let attempt = 0; attempt < 6; attempt++) {
      const before = FakeSocket.opened.length;
      latest().drop();
      let waited = 0;
      while (FakeSocket.opened.length === before) {
        await vi.advanceTimersByTimeAsync(500);
        waited += 500;
      }
      waits.push(waited);
    }
    expect(waits).toEqual([1000, 2000, 4000, 8000, 15000, 15000]);

    latest().open();
    expect(opened).toHaveBeenCalledTimes(1);
    latest().drop();
    await vi.advanceTimersByTimeAsync(999);
    const count = FakeSocket.opened.length;
    await vi.advanceTimersByTimeAsync(1);
    expect(FakeSocket.opened.length).toBe(count + 1);
  });

  it("turns a socket error into a close and a reconnect", async () => {
    connect();
    await flush();
    latest().onerror?.();
    await vi.advanceTimersByTimeAsync(1000);
    expect(FakeSocket.opened).toHaveLength(2);
  });

  it.each([
    [4001, "onSessionReplaced"],
    [4002, "onSessionInvalidated"],
  ] as const)("ends the session once on close code %i and never reconnects", async (code, callback) => {
    const ended = vi.fn();
    connect({ [callback]: ended });
    await flush();
    latest().receive({ type: code === 4001 ? "session.replaced" : "session.invalidated" });
    latest().drop(code);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(ended).toHaveBeenCalledTimes(1);
    expect(FakeSocket.opened).toHaveLength(1);
  });

  it("stops with the client's close code, and cancels a pending reconnect", async () => {
    const stop = connect();
    await flush();
    const first = latest();
    stop();
    expect(first.closedWith).toEqual([1000, "Client session refresh"]);

    const stopLater = connect();
    await flush();
    latest().drop();
    stopLater();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(FakeSocket.opened).toHaveLength(2);
  });
});
