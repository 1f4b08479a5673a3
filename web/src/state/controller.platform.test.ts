// The state container against the fake platform service over loopback HTTP: session restore, token freshness,
// the heartbeat and the managed catalogue.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { PlatformSession } from "../bridge/platformRecords";
import { installFakeBridge } from "../bridge/testing/fakeBridge";
import { signInWithPassword } from "../platform/account";
import { startFakePlatform, type FakePlatform } from "../platform/testing/fakePlatform";
import { platformClient } from "./environment";
import type { AppSettings } from "../bridge/settingsRecords";
import { normalizeSettings } from "./settings/normalize";
import { startedHarness, type Harness } from "./testing/harness";
import { testTask } from "./testing/tasks";

const PASSWORD = "pw-123456";
let platform: FakePlatform;
let h: Harness | undefined;

beforeAll(async () => {
  platform = await startFakePlatform(["--user", `ann:${PASSWORD}`]);
});
afterAll(() => platform.stop());

beforeEach(async () => {
  await platform.control("POST", "/__fake/reset");
  vi.stubEnv("VITE_PLATFORM_BASE_URL", platform.url);
  localStorage.clear();
});
afterEach(() => {
  h?.stop();
  h = undefined;
  vi.unstubAllEnvs();
  vi.restoreAllMocks();
});

async function signedIn(): Promise<PlatformSession> {
  const bridge = installFakeBridge({ get_platform_device_id: () => "device-1", save_platform_session: () => null });
  const session = await signInWithPassword({ identifier: "ann", password: PASSWORD });
  bridge.remove();
  await platform.control("DELETE", "/__fake/requests");
  return session;
}

const expiringIn = (session: PlatformSession, ms: number) => ({ ...session, expiresAt: new Date(Date.now() + ms).toISOString() });
const platformPaths = async () => (await platform.requests()).map((request) => request.path);

function harnessFor(stored: PlatformSession): Promise<Harness> {
  return startedHarness({
    platform: { ...platformClient, loadStoredSession: async () => stored, connectRealtime: () => () => undefined },
  });
}

describe("session restore", () => {
  it("refreshes a session that ends within 100 s before fetching the user", async () => {
    const session = await signedIn();
    h = await harnessFor(expiringIn(session, 100_000));
    const paths = await platformPaths();
    expect(paths.indexOf("/v1/auth/refresh")).toBeGreaterThanOrEqual(0);
    expect(paths.indexOf("/v1/auth/refresh")).toBeLessThan(paths.indexOf("/v1/account/me"));
    expect(h.state().account.session?.accessToken).not.toBe(session.accessToken);
  });

  it("uses a session that ends in 200 s as it is", async () => {
    const session = await signedIn();
    h = await harnessFor(expiringIn(session, 200_000));
    expect(await platformPaths()).not.toContain("/v1/auth/refresh");
    expect(h.state().account.session?.accessToken).toBe(session.accessToken);
    expect(h.state().account.connection).toBe("online");
  });

  // The stored copy keeps no e-mail binding: with the platform away, the gate would otherwise ask to bind one.
  it.each([
    ["answers 503", async () => platform.control("POST", "/__fake/script", { method: "GET", path: "/v1/account/me", status: 503, body: {} })],
    ["cannot be reached", async () => vi.stubEnv("VITE_PLATFORM_BASE_URL", "http://127.0.0.1:9")],
  ])("keeps the stored session offline when the platform %s at start, until it answers", async (_when, away) => {
    const session = await signedIn();
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    await away();
    h = await harnessFor(expiringIn(session, 200_000));
    expect(h.state().account).toMatchObject({ connection: "offline", loading: false });
    expect(h.state().account.session?.user.id).toBe(session.user.id);

    vi.stubEnv("VITE_PLATFORM_BASE_URL", platform.url);
    await h.actions.refreshAccount();
    expect(h.state().account.connection).toBe("online");
    expect(h.state().account.session?.user.emailVerified).toBe(session.user.emailVerified);
  });
});

describe("token freshness", () => {
  it("refreshes once for two calls that both find the token near its end", async () => {
    const session = await signedIn();
    h = await harnessFor(session);
    await platform.control("DELETE", "/__fake/requests");
    // An hour later in the page's eyes: the token in hand ends within a minute.
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(Date.parse(h.state().account.session!.expiresAt) - 60_000);
    const calls = [h.actions.requestEmailBindingCode("ann@example.com"), h.actions.requestEmailBindingCode("ann@example.com")];
    await Promise.all(calls);
    vi.useRealTimers();
    const paths = (await platformPaths()).filter((path) => path === "/v1/auth/refresh" || path === "/v1/account/email/code");
    expect(paths).toEqual(["/v1/auth/refresh", "/v1/account/email/code", "/v1/account/email/code"]);
  });

  it("refreshes and retries once when the platform says the token expired", async () => {
    const session = await signedIn();
    h = await harnessFor(session);
    await platform.control("POST", "/__fake/sessions/expire", { userId: session.user.id });
    await platform.control("DELETE", "/__fake/requests");
    await h.actions.requestEmailBindingCode("ann@example.com");
    const paths = (await platformPaths()).filter((path) => path === "/v1/auth/refresh" || path === "/v1/account/email/code");
    expect(paths).toEqual(["/v1/account/email/code", "/v1/auth/refresh", "/v1/account/email/code"]);
  });
});

describe("heartbeat", () => {
  it("marks the connection offline at the second failure in a row; a success resets the count", async () => {
    const session = await signedIn();
    h = await harnessFor(session);
    const fail = () => platform.control("POST", "/__fake/script", { method: "GET", path: "/v1/account/me", status: 503, body: {} });
    const refresh = () => h!.actions.refreshAccount().catch(() => undefined);

    await fail();
    await refresh();
    expect(h.state().account.connection).toBe("online");
    await refresh(); // succeeds
    await fail();
    await refresh();
    expect(h.state().account.connection).toBe("online");
    await fail();
    await refresh();
    expect(h.state().account.connection).toBe("offline");
    await refresh();
    expect(h.state().account.connection).toBe("online");
  });

  it("ends the session when the platform says it was replaced", async () => {
    const session = await signedIn();
    h = await harnessFor(session);
    await platform.control("POST", "/__fake/sessions/replace", { userId: session.user.id });
    await expect(h.actions.refreshAccount()).rejects.toMatchObject({ code: "SESSION_REPLACED" });
    expect(h.state().account).toMatchObject({ session: null, notice: "该账号已在其他位置登录，本地会话已被挤下线。" });
  });
});

describe("a session the platform no longer knows", () => {
  // Both tokens unknown, as after a platform that lost its sessions: the user fetch and the refresh answer 401.
  it.each([
    [
      "the restore",
      async (session: PlatformSession) => {
        await platform.control("POST", "/__fake/reset");
        h = await harnessFor(session);
      },
    ],
    [
      "the heartbeat",
      async (session: PlatformSession) => {
        h = await harnessFor(session);
        await platform.control("POST", "/__fake/reset");
        await expect(h.actions.refreshAccount()).rejects.toMatchObject({ code: "SESSION_INVALIDATED" });
      },
    ],
  ])("signs the user out with the sign-in notice at %s instead of going offline", async (_when, run) => {
    await run(await signedIn());
    expect(h!.state().account).toMatchObject({ session: null, notice: "登录状态已失效，请重新登录。" });
    expect(await platformPaths()).toContain("/v1/auth/refresh");
  });
});

describe("the managed catalogue", () => {
  const managedVideoRecords = (settings: AppSettings) =>
    settings.modelLibrary.filter((record) => record.serviceId === "velmora-default-video").map((record) => record.modelId);

  it("with the platform away at start leaves the stored settings in place and loads once it answers", async () => {
    const session = await signedIn();
    const stored = { ...normalizeSettings({}), theme: "dark" as const };
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    // Nothing listens on port 9: the expired session can be neither refreshed nor used.
    vi.stubEnv("VITE_PLATFORM_BASE_URL", "http://127.0.0.1:9");
    h = await startedHarness({
      bundle: { settings: stored, tasks: [testTask("kept")] },
      platform: { ...platformClient, loadStoredSession: async () => expiringIn(session, -1000), connectRealtime: () => () => undefined },
    });
    expect(h.state().toasts).toEqual([]);
    expect(h.state().tasks.map((task) => task.id)).toEqual(["kept"]);
    expect(h.state().settings.theme).toBe("dark");
    expect(managedVideoRecords(h.state().settings)).toEqual([]);

    vi.stubEnv("VITE_PLATFORM_BASE_URL", platform.url);
    await h.actions.refreshAccount();
    await vi.waitFor(() => expect(managedVideoRecords(h!.state().settings)).toEqual(["seedance-2.0-fast-multi"]));
    expect(h.state().settings.theme).toBe("dark");
    expect(h.state().settings.videoApiServices.at(-1)).toMatchObject({ id: "velmora-default-video", baseUrl: platform.url });
  });
});
