// A page state container environment for tests: the real account client unless a test replaces a member, a
// reporter that records, a settable online flag and predictable ids.

import { vi } from "vitest";
import type { PlatformSession, PlatformUser } from "../../bridge/platformRecords";
import { platformClient, type AppEnvironment, type PlatformClient } from "../environment";
import { ClientErrorReporter } from "../errorReports/reporter";

export interface TestEnvironment extends AppEnvironment {
  setOnline(online: boolean): void;
  reports: unknown[][];
  desktopNotifications: [string, string][];
}

export function testEnvironment(platform: Partial<PlatformClient> = {}): TestEnvironment {
  let online = true;
  let ids = 0;
  const reports: unknown[][] = [];
  const desktopNotifications: [string, string][] = [];
  const reporter = new ClientErrorReporter();
  vi.spyOn(reporter, "report").mockImplementation(async (...args) => {
    reports.push(args);
  });
  vi.spyOn(reporter, "setSession").mockImplementation(() => undefined);
  return {
    platform: {
      ...platformClient,
      connectRealtime: () => () => undefined,
      sendOfflineNotice: () => undefined,
      ...platform,
    },
    online: () => online,
    setOnline: (value) => (online = value),
    window,
    reporter,
    reports,
    desktopNotifications,
    desktopNotify: (title, body) => desktopNotifications.push([title, body]),
    randomId: () => `id-${++ids}`,
    now: () => new Date(),
  };
}

export function testUser(id: string, fields: Partial<PlatformUser> = {}): PlatformUser {
  return {
    id,
    username: id,
    email: null,
    displayName: id,
    status: "active",
    lockReason: null,
    forcePasswordChange: false,
    points: 0,
    createdAt: "2025-01-01T00:00:00.000Z",
    avatarPreset: "avatar-01",
    ...fields,
  };
}

// A session of `userId` that ends `expiresInMs` from now.
export function testSession(userId: string, expiresInMs = 3_600_000, tag = "1"): PlatformSession {
  return {
    apiBaseUrl: "http://127.0.0.1:9",
    accessToken: `access-${userId}-${tag}`,
    refreshToken: `refresh-${userId}-${tag}`,
    expiresAt: new Date(Date.now() + expiresInMs).toISOString(),
    user: testUser(userId),
    remember: true,
  };
}
