// The platform session and the remembered login, kept by the program; the page talks to the platform itself.

import { call } from "../pageCommands";
import type { PlatformSession, RememberedPlatformLogin } from "../platformRecords";

const LEGACY_DEVICE_ID_KEY = "vl-platform-device-id";

let deviceId: Promise<string> | undefined;

function legacyDeviceId(): string | null {
  try {
    return window.localStorage.getItem(LEGACY_DEVICE_ID_KEY);
  } catch {
    return null;
  }
}

// Asked once per page life; a failed first ask is asked again next time.
export function getPlatformDeviceId(): Promise<string> {
  deviceId ??= call<string>("get_platform_device_id", { legacyDeviceId: legacyDeviceId() }).catch((error) => {
    deviceId = undefined;
    throw error;
  });
  return deviceId;
}

// `null` signs out: the program forgets both stored sessions.
export async function savePlatformSession(session: PlatformSession | null, remember = true): Promise<void> {
  await call<null>("save_platform_session", { session, remember });
}

export async function loadPlatformSession(): Promise<PlatformSession | null> {
  return call<PlatformSession | null>("load_platform_session");
}

export function loadRememberedPlatformLogin(): Promise<RememberedPlatformLogin | null> {
  return call<RememberedPlatformLogin | null>("load_remembered_platform_login");
}

// `null` forgets the remembered login.
export async function saveRememberedPlatformLogin(credential: RememberedPlatformLogin | null): Promise<void> {
  await call<null>("save_remembered_platform_login", { credential });
}
