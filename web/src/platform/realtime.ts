// The WebSocket through which the platform pushes changes while a session is signed in. One connection per
// access token; it reconnects through network failures and ends only when stopped, replaced or invalidated.
// Its address carries the access token, so it is never logged or reported.

import { getPlatformDeviceId } from "../bridge/commands/session";
import type { PlatformSession, PlatformUser } from "../bridge/platformRecords";
import { isRecord } from "../lib/text";
import { platformBaseUrl } from "./buildConfig";
import { normalizePlatformUser } from "./sessionShape";

export interface ReleaseNotice {
  version: unknown;
  platform: unknown;
  arch: unknown;
}

export interface CatalogueNotice {
  reason: unknown;
  emittedAt: unknown;
}

export interface RealtimeCallbacks {
  onUserChanged?(user: PlatformUser): void;
  onOpen?(): void;
  onTemplatesChanged?(): void;
  onSessionReplaced?(): void;
  onSessionInvalidated?(): void;
  onTemplateMessagesChanged?(): void;
  onOfflineResultReady?(): void;
  onReleasePublished?(release: ReleaseNotice): void;
  onCatalogueChanged?(notice: CatalogueNotice): void;
}

export const REALTIME_CLOSE_REPLACED = 4001;
export const REALTIME_CLOSE_INVALIDATED = 4002;
export const CLIENT_REFRESH_CLOSE_CODE = 1000;
export const CLIENT_REFRESH_CLOSE_REASON = "Client session refresh";

const MAX_RECONNECT_DELAY_MS = 15_000;

// 1 s, 2 s, 4 s, 8 s, then 15 s for every further attempt without a successful open.
export function reconnectDelayMs(attempt: number): number {
  return Math.min(MAX_RECONNECT_DELAY_MS, 1000 * 2 ** Math.min(attempt, 4));
}

function realtimeAddress(baseUrl: string, accessToken: string, deviceId: string): string {
  const query = new URLSearchParams({ token: accessToken, deviceId });
  return baseUrl.replace(/^http/, "ws") + "/v1/realtime?" + query.toString();
}

// Connects for one session and answers the function that stops the connection.
export function connectPlatformRealtime(session: PlatformSession, callbacks: RealtimeCallbacks): () => void {
  const baseUrl = platformBaseUrl();
  if (!baseUrl) return () => undefined;

  let stopped = false;
  let socket: WebSocket | null = null;
  let reconnectTimer: ReturnType<typeof setTimeout> | null = null;
  let attempts = 0;

  const cancelReconnect = () => {
    if (reconnectTimer !== null) clearTimeout(reconnectTimer);
    reconnectTimer = null;
  };

  // The session ended elsewhere: tell the owner once and never reconnect.
  const end = (callback: (() => void) | undefined) => {
    if (stopped) return;
    stopped = true;
    cancelReconnect();
    callback?.();
  };

  const dispatch = (text: unknown) => {
    let message: unknown;
    try {
      message = JSON.parse(String(text));
    } catch {
      return;
    }
    if (!isRecord(message)) return;
    switch (message.type) {
      case "account.updated":
      case "points.updated":
        if (isRecord(message.user)) callbacks.onUserChanged?.(normalizePlatformUser(message.user as unknown as PlatformUser));
        return;
      case "templates.updated":
        return callbacks.onTemplatesChanged?.();
      case "template-messages.updated":
        return callbacks.onTemplateMessagesChanged?.();
      case "video.result.ready":
        return callbacks.onOfflineResultReady?.();
      case "default-provider.catalog.updated":
        return callbacks.onCatalogueChanged?.({ reason: message.reason, emittedAt: message.emittedAt });
      case "release.published":
        return callbacks.onReleasePublished?.({ version: message.version, platform: message.platform, arch: message.arch });
      case "session.replaced":
        return end(callbacks.onSessionReplaced);
      case "session.invalidated":
        return end(callbacks.onSessionInvalidated);
    }
  };

  const connect = async () => {
    if (stopped) return;
    let deviceId: string;
    try {
      deviceId = await getPlatformDeviceId();
    } catch {
      return scheduleReconnect();
    }
    if (stopped) return;
    const current = new WebSocket(realtimeAddress(baseUrl, session.accessToken, deviceId));
    socket = current;
    current.onopen = () => {
      attempts = 0;
      callbacks.onOpen?.();
    };
    current.onmessage = (event) => dispatch(event.data);
    current.onerror = () => current.close();
    current.onclose = (event) => {
      if (socket !== current) return;
      socket = null;
      if (event.code === REALTIME_CLOSE_REPLACED) return end(callbacks.onSessionReplaced);
      if (event.code === REALTIME_CLOSE_INVALIDATED) return end(callbacks.onSessionInvalidated);
      scheduleReconnect();
    };
  };

  const scheduleReconnect = () => {
    if (stopped) return;
    const delay = reconnectDelayMs(attempts);
    attempts += 1;
    reconnectTimer = setTimeout(() => {
      reconnectTimer = null;
      void connect();
    }, delay);
  };

  void connect();

  return () => {
    stopped = true;
    cancelReconnect();
    const current = socket;
    socket = null;
    current?.close(CLIENT_REFRESH_CLOSE_CODE, CLIENT_REFRESH_CLOSE_REASON);
  };
}
