// The platform request wrapper against a fake fetch: headers, payloads and the mapping of failures.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, type FakeBridge } from "../bridge/testing/fakeBridge";
import { PlatformApiError } from "./errors";
import { platformRequest } from "./request";

let bridge: FakeBridge;
let fetchMock: ReturnType<typeof vi.fn>;

function answer(status: number, body: string) {
  fetchMock.mockResolvedValueOnce(new Response(body, { status }));
}

beforeEach(() => {
  vi.stubEnv("VITE_PLATFORM_BASE_URL", " https://platform.example/ ");
  bridge = installFakeBridge({ get_platform_device_id: () => "device-1" });
  fetchMock = vi.fn();
  vi.stubGlobal("fetch", fetchMock);
});

afterEach(() => {
  bridge.remove();
  vi.unstubAllEnvs();
  vi.unstubAllGlobals();
});

describe("platformRequest", () => {
  it("sends to the base URL with the device, the bearer token and a JSON body", async () => {
    answer(200, '{"data":{"ok":true}}');
    await expect(
      platformRequest("/v1/account/profile", { method: "PATCH", body: { avatarPreset: "avatar-02" } }, "token-1"),
    ).resolves.toEqual({ ok: true });
    const [url, init] = fetchMock.mock.calls[0];
    expect(url).toBe("https://platform.example/v1/account/profile");
    expect(init.method).toBe("PATCH");
    expect(init.body).toBe('{"avatarPreset":"avatar-02"}');
    const headers = init.headers as Headers;
    expect(headers.get("X-Velmora-Device")).toBe("device-1");
    expect(headers.get("Authorization")).toBe("Bearer token-1");
    expect(headers.get("Content-Type")).toBe("application/json");
  });

  it("sends no token and no content type when it has none to send", async () => {
    answer(200, "[]");
    await platformRequest("/v1/templates", { method: "GET" });
    const headers = fetchMock.mock.calls[0][1].headers as Headers;
    expect(headers.has("Authorization")).toBe(false);
    expect(headers.has("Content-Type")).toBe(false);
  });

  it.each([
    ['{"data":{"session":1}}', { session: 1 }],
    ['{"data":null}', null],
    ['{"session":1}', { session: 1 }],
    ["[1,2]", [1, 2]],
    ["<html>ok</html>", null],
    ["", null],
  ])("answers the payload of a successful %s", async (body, payload) => {
    answer(200, body);
    await expect(platformRequest("/x", { method: "GET" })).resolves.toEqual(payload);
  });

  it.each([
    [401, '{"code":"FST_JWT_AUTHORIZATION_TOKEN_EXPIRED","message":"jwt"}', "登录授权已过期，正在尝试重新连接。", "AUTHORIZATION_TOKEN_EXPIRED"],
    [401, '{"code":"AUTHORIZATION_TOKEN_EXPIRED"}', "登录授权已过期，正在尝试重新连接。", "AUTHORIZATION_TOKEN_EXPIRED"],
    [401, '{"message":"AUTHORIZATION TOKEN EXPIRED for this device"}', "登录授权已过期，正在尝试重新连接。", "AUTHORIZATION_TOKEN_EXPIRED"],
    [403, '{"code":"AUTHORIZATION_TOKEN_EXPIRED","message":"denied"}', "denied", "AUTHORIZATION_TOKEN_EXPIRED"],
    [401, '{"code":"SESSION_REPLACED","message":"账号已在其他设备登录"}', "账号已在其他设备登录", "SESSION_REPLACED"],
    [403, '{"code":"DEVICE_LIMIT_REACHED","message":""}', "账号服务请求失败（403）。", "DEVICE_LIMIT_REACHED"],
    [500, "", "账号服务请求失败（500）。", ""],
    [502, "<html>Bad gateway</html>", "账号服务请求失败（502）。", ""],
    [400, '{"message":{"nested":true},"code":42}', "账号服务请求失败（400）。", "42"],
  ])("turns a %i with %s into PlatformApiError %s", async (status, body, message, code) => {
    answer(status, body);
    const error = await platformRequest("/x", { method: "GET" }).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(PlatformApiError);
    expect(error).toMatchObject({ name: "PlatformApiError", message, status, code });
  });

  it("fails with the connection text when nothing could be sent", async () => {
    fetchMock.mockRejectedValueOnce(new TypeError("Failed to fetch"));
    await expect(platformRequest("/x", { method: "GET" })).rejects.toThrow("无法连接 Velmora 账号服务。");
  });

  it("fails before sending anything when the build has no platform address", async () => {
    vi.stubEnv("VITE_PLATFORM_BASE_URL", "");
    await expect(platformRequest("/x", { method: "GET" })).rejects.toThrow("平台服务地址尚未配置。");
    expect(fetchMock).not.toHaveBeenCalled();
  });
});
