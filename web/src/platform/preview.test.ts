// The platform imitation of a development build opened in a plain browser.
import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge } from "../bridge/testing/fakeBridge";
import { signInWithPassword, signOut } from "./account";
import { loadStoredPlatformSession } from "./session";

afterEach(() => {
  vi.unstubAllEnvs();
  localStorage.clear();
  sessionStorage.clear();
});

describe("the browser preview", () => {
  it("signs in locally and keeps the session in web storage when there is neither program nor platform", async () => {
    vi.stubEnv("VITE_PLATFORM_BASE_URL", "");
    const session = await signInWithPassword({ identifier: "预览", password: "x", remember: false });
    expect(session.user.username).toBe("预览");
    expect(Date.parse(session.expiresAt) - Date.now()).toBeGreaterThan(59 * 60 * 1000);
    expect(sessionStorage.getItem("vl-platform-preview-session")).not.toBeNull();
    expect((await loadStoredPlatformSession())?.accessToken).toBe(session.accessToken);
    await signOut(session);
    expect(await loadStoredPlatformSession()).toBeNull();
  });

  it("is never active inside the program", async () => {
    vi.stubEnv("VITE_PLATFORM_BASE_URL", "");
    const bridge = installFakeBridge({ get_platform_device_id: () => "d" });
    await expect(signInWithPassword({ identifier: "a", password: "b" })).rejects.toThrow("平台服务地址尚未配置。");
    bridge.remove();
    expect(localStorage.getItem("vl-platform-persistent-session")).toBeNull();
  });
});
