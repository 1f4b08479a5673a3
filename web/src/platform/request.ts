// The one way the page sends a request to the platform account service.

import { getPlatformDeviceId } from "../bridge/commands/session";
import { isRecord } from "../lib/text";
import { platformBaseUrl } from "./buildConfig";
import { previewActive, previewAnswer } from "./preview";
import {
  PLATFORM_NOT_CONFIGURED_MESSAGE,
  PLATFORM_UNREACHABLE_MESSAGE,
  PlatformApiError,
  PlatformErrorCode,
  TOKEN_EXPIRED_MESSAGE,
  requestFailedMessage,
} from "./errors";

export interface PlatformRequestOptions {
  method: "GET" | "POST" | "PUT" | "PATCH";
  body?: unknown; // sent as JSON
  headers?: Record<string, string>;
  signal?: AbortSignal;
}

// The device id sent in headers and sign-in bodies; the preview has no program to ask.
export function platformDeviceId(): Promise<string> {
  return previewActive() ? Promise.resolve("preview-device") : getPlatformDeviceId();
}

const EXPIRED_CODES: readonly string[] = [PlatformErrorCode.TokenExpired, "FST_JWT_AUTHORIZATION_TOKEN_EXPIRED"];

function memberText(body: unknown, key: string): string {
  if (!isRecord(body)) return "";
  const value = body[key];
  return typeof value === "string" || typeof value === "number" || typeof value === "boolean" ? String(value) : "";
}

function failure(status: number, body: unknown): PlatformApiError {
  const message = memberText(body, "message");
  const code = memberText(body, "code");
  const expired =
    status === 401 &&
    (EXPIRED_CODES.includes(code) || message.toLowerCase().includes("authorization token expired"));
  if (expired) return new PlatformApiError(TOKEN_EXPIRED_MESSAGE, status, PlatformErrorCode.TokenExpired);
  return new PlatformApiError(message || requestFailedMessage(status), status, code);
}

async function jsonBody(response: Response): Promise<unknown> {
  try {
    return JSON.parse(await response.text());
  } catch {
    return null;
  }
}

// Sends base URL + path with the device header (and the bearer token when given) and answers the payload: the
// `data` member of an object answer, else the whole answer.
export async function platformRequest<T = unknown>(
  path: string,
  options: PlatformRequestOptions,
  accessToken?: string,
): Promise<T> {
  if (previewActive()) return previewAnswer(path, options.body) as T;
  const baseUrl = platformBaseUrl();
  if (!baseUrl) throw new Error(PLATFORM_NOT_CONFIGURED_MESSAGE);
  const headers = new Headers(options.headers);
  headers.set("X-Velmora-Device", await platformDeviceId());
  if (accessToken) headers.set("Authorization", "Bearer " + accessToken);
  const hasBody = options.body !== undefined;
  if (hasBody && !headers.has("Content-Type")) headers.set("Content-Type", "application/json");

  let response: Response;
  try {
    response = await fetch(baseUrl + path, {
      method: options.method,
      headers,
      body: hasBody ? JSON.stringify(options.body) : undefined,
      signal: options.signal,
    });
  } catch {
    throw new Error(PLATFORM_UNREACHABLE_MESSAGE);
  }
  const body = await jsonBody(response);
  if (!response.ok) throw failure(response.status, body);
  return (isRecord(body) && "data" in body ? body.data : body) as T;
}
