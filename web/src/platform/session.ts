// Every session the page holds is handed to the program's store; the sign-in name the user asked to keep lives
// in the page's own storage.

import {
  loadPlatformSession,
  getPlatformDeviceId,
  savePlatformSession,
} from "../bridge/commands/session";
import type { PlatformSession } from "../bridge/platformRecords";
import { previewActive, previewLoadSession, previewStoreSession } from "./preview";
import { normalizePlatformSession } from "./sessionShape";

const REMEMBERED_NAME_KEY = "vl-platform-remembered-username";
const OLD_REMEMBERED_EMAIL_KEY = "vl-platform-remembered-email";

// `null` forgets the stored session; `remember` decides whether it survives a restart.
export async function storePlatformSession(session: PlatformSession | null, remember = true): Promise<void> {
  if (previewActive()) return previewStoreSession(session, remember);
  await savePlatformSession(session, remember);
}

// Stores the session with its own remember flag.
export function storeSessionAsIs(session: PlatformSession): Promise<void> {
  return storePlatformSession(session, session.remember !== false);
}

export async function loadStoredPlatformSession(): Promise<PlatformSession | null> {
  if (previewActive()) {
    const session = previewLoadSession();
    return session && normalizePlatformSession(session);
  }
  const session = await loadPlatformSession();
  return session && normalizePlatformSession(session);
}

export function rememberedLoginName(): string {
  try {
    return window.localStorage.getItem(REMEMBERED_NAME_KEY) ?? "";
  } catch {
    return "";
  }
}

// With remember on the typed name is kept for the next sign-in screen; with it off it is forgotten.
export function rememberLoginName(name: string, remember: boolean): void {
  try {
    if (remember) window.localStorage.setItem(REMEMBERED_NAME_KEY, name);
    else window.localStorage.removeItem(REMEMBERED_NAME_KEY);
    window.localStorage.removeItem(OLD_REMEMBERED_EMAIL_KEY);
  } catch {
    // storage refused: the name is simply not remembered
  }
}

// Headers that let another request act for the stored session (the update check); none without one.
export async function platformAuthorizationHeaders(): Promise<Record<string, string>> {
  if (previewActive()) return {};
  const session = await loadPlatformSession();
  if (!session) return {};
  return { Authorization: "Bearer " + session.accessToken, "X-Velmora-Device": await getPlatformDeviceId() };
}
