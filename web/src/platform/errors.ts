// How a failed platform request reaches the page.

export const PLATFORM_NOT_CONFIGURED_MESSAGE = "平台服务地址尚未配置。";
export const PLATFORM_UNREACHABLE_MESSAGE = "无法连接 Velmora 账号服务。";
export const TOKEN_EXPIRED_MESSAGE = "登录授权已过期，正在尝试重新连接。";

// The platform's error codes the page acts on.
export const PlatformErrorCode = {
  TokenExpired: "AUTHORIZATION_TOKEN_EXPIRED",
  DeviceLimitReached: "DEVICE_LIMIT_REACHED",
  SessionReplaced: "SESSION_REPLACED",
  SessionInvalidated: "SESSION_INVALIDATED",
} as const;

// A non-2xx answer: the platform's text, the HTTP status and the platform's code ("" when it sent none).
export class PlatformApiError extends Error {
  readonly status: number;
  readonly code: string;

  constructor(message: string, status: number, code: string) {
    super(message);
    this.name = "PlatformApiError";
    this.status = status;
    this.code = code;
  }
}

export function requestFailedMessage(status: number): string {
  return `账号服务请求失败（${status}）。`;
}

export function hasPlatformCode(error: unknown, code: string): boolean {
  return error instanceof PlatformApiError && error.code === code;
}
