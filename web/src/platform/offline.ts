// When the page is hidden, a session that does not survive the program tells the platform it goes offline.

import type { PlatformSession } from "../bridge/platformRecords";
import { platformBaseUrl } from "./buildConfig";

const TEXT_CONTENT_TYPE = "text/plain;charset=UTF-8";

// A plain-text beacon needs no preflight and outlives the page; every failure is ignored.
export function sendOfflineNotice(session: PlatformSession | null): void {
  const baseUrl = platformBaseUrl();
  if (!session || session.remember !== false || !baseUrl) return;
  const url = baseUrl + "/v1/auth/offline";
  const body = JSON.stringify({ refreshToken: session.refreshToken, accessToken: session.accessToken });
  try {
    if (typeof navigator.sendBeacon === "function") {
      navigator.sendBeacon(url, new Blob([body], { type: TEXT_CONTENT_TYPE }));
      return;
    }
    fetch(url, { method: "POST", body, headers: { "Content-Type": TEXT_CONTENT_TYPE }, keepalive: true }).catch(
      () => undefined,
    );
  } catch {
    // the page is going away; nothing to tell anyone
  }
}
