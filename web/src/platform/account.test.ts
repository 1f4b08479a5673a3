// The account client against the fake platform service over loopback HTTP, with a fake bridge playing the
// program's session store.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { PlatformSession, RememberedPlatformLogin } from "../bridge/platformRecords";
import { installFakeBridge, type FakeBridge } from "../bridge/testing/fakeBridge";
import {
  changePassword,
  fetchCurrentUser,
  refreshPlatformSession,
  register,
  requestEmailCode,
  resetPassword,
  signInWithEmailCode,
  signInWithPassword,
  signOut,
} from "./account";
import { PlatformApiError } from "./errors";
import { syntheticAccountEmail } from "./identifier";
import { sendOfflineNotice } from "./offline";
import { INVALID_SESSION_MESSAGE } from "./sessionShape";
import { startFakePlatform, type FakePlatform } from "./testing/fakePlatform";

const PASSWORD = "correct horse";
let platform: FakePlatform;
let bridge: FakeBridge;
let remembered: RememberedPlatformLogin | null;

beforeAll(async () => {
  platform = await startFakePlatform(["--user", `Alice:${PASSWORD}`]);
});
afterAll(() => platform.stop());

beforeEach(async () => {
  await platform.control("POST", "/__fake/reset");
  vi.stubEnv("VITE_PLATFORM_BASE_URL", platform.url);
  vi.stubEnv("VITE_RELAY_BASE_URL", "https://relay.example");
  remembered = null;
  bridge = installFakeBridge({
    get_platform_device_id: () => "device-1",
    save_platform_session: () => null,
    load_remembered_platform_login: () => remembered,
    save_remembered_platform_login: (args) => {
      remembered = args.credential as RememberedPlatformLogin | null;
      return null;
    },
    save_settings: (args) => args.settings,
  });
  localStorage.setItem("vl-platform-remembered-email", "old@example.com");
});

afterEach(() => {
  bridge.remove();
  localStorage.clear();
  vi.unstubAllEnvs();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const platformCalls = async (path: string) => (await platform.requests()).filter((r) => r.path === path);
const storedSessions = () =>
  bridge.calls.filter((c) => c.cmd === "save_platform_session").map((c) => c.args as { session: PlatformSession | null; remember: boolean });
const emailCode = async (email: string) =>
  (await platform.control<Record<string, string>>("GET", "/__fake/email-codes"))[`${email}`];

describe("signing in", () => {
  it("sends a name with its capitals beside the synthetic address of its lower-case form", async () => {
    const session = await signInWithPassword({ identifier: "  ALICE  ", password: PASSWORD, rememberPassword: true });

    const [login] = await platformCalls("/v1/auth/login");
    expect(login.body).toEqual({ username: "ALICE", email: syntheticAccountEmail("ALICE"), password: PASSWORD, deviceId: "device-1" });
    expect(syntheticAccountEmail("ALICE")).toBe(syntheticAccountEmail("alice"));
    expect(syntheticAccountEmail("ALICE")).toMatch(/^u-[A-Za-z0-9_-]+@[a-z.]+\.invalid$/);
    expect(login.headers["x-velmora-device"]).toBe("device-1");
    expect(login.headers.authorization).toBeUndefined();

    expect(session).toMatchObject({ apiBaseUrl: platform.url, remember: true, user: { username: "Alice", avatarPreset: "avatar-01" } });
    expect(storedSessions()).toEqual([{ session, remember: true }]);
    expect(localStorage.getItem("vl-platform-remembered-username")).toBe("ALICE");
    expect(localStorage.getItem("vl-platform-remembered-email")).toBeNull();
    expect(remembered).toEqual({ username: "ALICE", password: PASSWORD });
  });

  it("sends an address lower-cased and alone; without remember the session ends with the program", async () => {
    await platform.control("POST", "/__fake/users", { username: "Bob", email: "bob@example.com", password: PASSWORD });
    remembered = { username: "Bob", password: "old" };
    localStorage.setItem("vl-platform-remembered-username", "Bob");

    await signInWithPassword({ identifier: " Bob@Example.COM ", password: PASSWORD, remember: false });
    const [login] = await platformCalls("/v1/auth/login");
    expect(login.body).toEqual({ email: "bob@example.com", password: PASSWORD, deviceId: "device-1" });
    expect(storedSessions()[0]).toMatchObject({ remember: false, session: { remember: false } });
    expect(localStorage.getItem("vl-platform-remembered-username")).toBeNull();
    expect(remembered).toBeNull();
  });

  it("fails with the platform's answer and stores nothing on a wrong password", async () => {
    const error = await signInWithPassword({ identifier: "Alice", password: "wrong" }).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(PlatformApiError);
    expect(error).toMatchObject({ status: 401, code: "INVALID_CREDENTIALS" });
    expect(storedSessions()).toEqual([]);
  });

  it("with an e-mail code needs both fields before asking the platform", async () => {
    await expect(signInWithEmailCode({ email: " ", emailCode: "123456" })).rejects.toThrow("请输入邮箱和验证码。");
    await expect(signInWithEmailCode({ email: "a@b.c", emailCode: " " })).rejects.toThrow("请输入邮箱和验证码。");
    expect(await platform.requests()).toEqual([]);
  });

  it("registers with a code sent to the trimmed lower-case address", async () => {
    await requestEmailCode(" Carol@Example.com ", "register");
    const code = await emailCode("register|carol@example.com");
    const session = await register({ username: " 卡罗尔 ", email: "CAROL@example.com", emailCode: ` ${code} `, password: PASSWORD });
    const [sent] = await platformCalls("/v1/auth/register");
    expect(sent.body).toEqual({ username: "卡罗尔", email: "carol@example.com", emailCode: code, password: PASSWORD, deviceId: "device-1" });
    expect(session.user.username).toBe("卡罗尔");
    expect(localStorage.getItem("vl-platform-remembered-username")).toBe("卡罗尔");
  });
});

describe("a sign-in answer without a session", () => {
  const signIns = [
    ["password", () => signInWithPassword({ identifier: "Alice", password: PASSWORD })],
    ["registration", () => register({ username: "卡罗尔", email: "carol@example.com", emailCode: "123456", password: PASSWORD })],
    ["e-mail code", () => signInWithEmailCode({ email: "carol@example.com", emailCode: "123456" })],
  ] as const;
  const bodies = ["", "<html>ok</html>", "null", "{}", '{"data":null}'];

  it.each(signIns)("by %s is refused with the invalid sign-in text and stores nothing", async (_, signIn) => {
    for (const body of bodies) {
      vi.stubGlobal("fetch", async () => new Response(body, { status: 200 }));
      await expect(signIn(), JSON.stringify(body)).rejects.toThrow(new Error(INVALID_SESSION_MESSAGE));
    }
    expect(storedSessions()).toEqual([]);
  });
});

describe("a signed-in session", () => {
  const signIn = (remember = true) => signInWithPassword({ identifier: "Alice", password: PASSWORD, remember });

  it("refreshes into new tokens that keep the remember flag", async () => {
    const session = await signIn(false);
    const refreshed = await refreshPlatformSession(session);
    expect(refreshed.accessToken).not.toBe(session.accessToken);
    expect(refreshed).toMatchObject({ apiBaseUrl: platform.url, remember: false });
    expect(storedSessions().at(-1)).toEqual({ session: refreshed, remember: false });
    const [sent] = await platformCalls("/v1/auth/refresh");
    expect(sent.body).toEqual({ refreshToken: session.refreshToken, deviceId: "device-1" });
  });

  it.each([
    ["expire", "AUTHORIZATION_TOKEN_EXPIRED", "登录授权已过期，正在尝试重新连接。"],
    ["replace", "SESSION_REPLACED", "Session replaced"],
    ["invalidate", "SESSION_INVALIDATED", "Session invalidated"],
  ])("reports a session the platform made %s with its code", async (action, code, message) => {
    const session = await signIn();
    await expect(fetchCurrentUser(session)).resolves.toMatchObject({ username: "Alice", points: 0 });
    await platform.control("POST", `/__fake/sessions/${action}`, {});
    await expect(fetchCurrentUser(session)).rejects.toMatchObject({ name: "PlatformApiError", status: 401, code, message });
    const [me] = await platformCalls("/v1/account/me");
    expect(me.headers.authorization).toBe("Bearer " + session.accessToken);
  });

  it("changes the password and follows it in the remembered login of the same user only", async () => {
    const session = await signInWithPassword({ identifier: " Alice ", password: PASSWORD, rememberPassword: true });
    const updated = await changePassword(session, PASSWORD, "new password");
    expect(remembered).toEqual({ username: "Alice", password: "new password" });
    expect(storedSessions().at(-1)).toEqual({ session: updated, remember: true });

    remembered = { username: "Someone", password: "theirs" };
    await changePassword(updated, "new password", "newer password");
    expect(remembered).toEqual({ username: "Someone", password: "theirs" });
  });

  it("signs out at the platform and forgets the stored session even when the platform fails", async () => {
    const session = await signIn();
    await platform.control("POST", "/__fake/script", { path: "/v1/auth/logout", status: 503 });
    await signOut(session);
    const [logout] = await platformCalls("/v1/auth/logout");
    expect(logout.body).toEqual({ refreshToken: session.refreshToken });
    expect(logout.headers.authorization).toBe("Bearer " + session.accessToken);
    expect(storedSessions().at(-1)).toEqual({ session: null, remember: true });
  });

  it("tells the platform it goes offline only when the session ends with the program", async () => {
    sendOfflineNotice(await signIn(true));
    const session = await signIn(false);
    sendOfflineNotice(session);
    await vi.waitFor(async () => expect(await platformCalls("/v1/auth/offline")).toHaveLength(1));
    const [notice] = await platformCalls("/v1/auth/offline");
    expect(notice.headers["content-type"]).toBe("text/plain;charset=UTF-8");
    expect(notice.headers["x-velmora-device"]).toBeUndefined();
    expect(notice.body).toEqual({ refreshToken: session.refreshToken, accessToken: session.accessToken });
  });
});

describe("a password reset", () => {
  it("signs in unless the account is locked, and forgets the remembered password either way", async () => {
    await platform.control("POST", "/__fake/users", { username: "Dan", email: "dan@example.com", password: "x", status: "locked" });
    remembered = { username: "Dan", password: "x" };
    await requestEmailCode("dan@example.com", "password_reset");
    const answer = await resetPassword({
      email: " Dan@example.com ",
      emailCode: await emailCode("password_reset|dan@example.com"),
      newPassword: "reset password",
    });
    expect(answer).toMatchObject({ session: null, locked: true });
    expect(remembered).toBeNull();
    expect(storedSessions()).toEqual([]);
  });
});
