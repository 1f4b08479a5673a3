// A development build opened in a plain browser, with no platform address, imitates the platform so the views
// can be worked on. Never active in a release build (the bundler drops it) nor inside the program.

import { isDesktop } from "../bridge/ipc";
import type { PlatformSession, PlatformUser } from "../bridge/platformRecords";
import { isRecord, textOf } from "../lib/text";
import { isDevelopmentBuild, platformBaseUrl } from "./buildConfig";

const PERSISTENT_KEY = "vl-platform-persistent-session";
const TAB_KEY = "vl-platform-preview-session";
const PREVIEW_LIFETIME_MS = 60 * 60 * 1000;

export function previewActive(): boolean {
  return isDevelopmentBuild() && !isDesktop() && !platformBaseUrl();
}

function readSession(storage: Storage): PlatformSession | null {
  try {
    const value = JSON.parse(storage.getItem(storage === localStorage ? PERSISTENT_KEY : TAB_KEY) ?? "null");
    return isRecord(value) ? (value as unknown as PlatformSession) : null;
  } catch {
    return null;
  }
}

export function previewLoadSession(): PlatformSession | null {
  return readSession(localStorage) ?? readSession(sessionStorage);
}

export function previewStoreSession(session: PlatformSession | null, remember: boolean): void {
  localStorage.removeItem(PERSISTENT_KEY);
  sessionStorage.removeItem(TAB_KEY);
  if (!session) return;
  const text = JSON.stringify({ ...session, remember });
  if (remember) localStorage.setItem(PERSISTENT_KEY, text);
  else sessionStorage.setItem(TAB_KEY, text);
}

function previewUser(name: string): PlatformUser {
  return {
    id: "preview-user",
    username: name || "preview",
    email: null,
    displayName: name || "preview",
    status: "active",
    lockReason: null,
    forcePasswordChange: false,
    points: 0,
    createdAt: new Date().toISOString(),
  };
}

function previewSession(name: string): PlatformSession {
  const token = () => "preview-" + crypto.randomUUID();
  return {
    apiBaseUrl: "",
    accessToken: token(),
    refreshToken: token(),
    expiresAt: new Date(Date.now() + PREVIEW_LIFETIME_MS).toISOString(),
    user: previewUser(name),
    remember: true,
  };
}

// The made-up payload of one platform request.
export function previewAnswer(path: string, body: unknown): unknown {
  const fields = isRecord(body) ? body : {};
  const name = textOf(fields.username) || textOf(fields.email);
  const stored = previewLoadSession();
  if (path.startsWith("/v1/auth/email-code/request") || path.startsWith("/v1/account/email/code")) {
    return { accepted: true, retryAfterSeconds: 60 };
  }
  if (path === "/v1/auth/refresh" && stored) return { session: { ...previewSession(""), user: stored.user } };
  if (path.startsWith("/v1/auth/password/reset")) return { session: previewSession(name), locked: false };
  if (path.startsWith("/v1/auth/") && path !== "/v1/auth/logout" && path !== "/v1/auth/offline") {
    return { session: previewSession(name) };
  }
  if (path.startsWith("/v1/account/") && !path.includes("points-summary")) {
    const user = stored?.user ?? previewUser(name);
    return textOf(fields.avatarPreset) ? { ...user, avatarPreset: fields.avatarPreset } : user;
  }
  if (path.startsWith("/v1/default-provider/catalog")) return { version: "empty", models: [] };
  if (path.startsWith("/v1/templates") || path.startsWith("/v1/template-messages")) return [];
  return null;
}
