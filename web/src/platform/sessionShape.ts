// The shape the page gives every platform session and user it receives, from the platform or from the
// program's store, so the views never meet a nameless user or a missing points value.

import type { PlatformSession, PlatformUser } from "../bridge/platformRecords";
import { isRecord, textOf, trimText } from "../lib/text";
import { platformBaseUrl } from "./buildConfig";

const DEFAULT_AVATAR = "avatar-01";

// Shown when a successful answer carries no usable session.
export const INVALID_SESSION_MESSAGE = "账号服务返回的登录信息无效。";

function pointsOf(value: unknown): number {
  const number = typeof value === "number" ? value : typeof value === "string" && trimText(value) ? Number(value) : NaN;
  return Number.isFinite(number) ? number : 0;
}

export function normalizePlatformUser(user: PlatformUser): PlatformUser {
  return {
    ...user,
    points: pointsOf(user.points),
    avatarPreset: textOf(user.avatarPreset) || DEFAULT_AVATAR,
  };
}

// `remember`, when given, replaces the session's own flag.
export function normalizePlatformSession(session: PlatformSession, remember?: boolean): PlatformSession {
  if (!isRecord(session) || !isRecord(session.user)) throw new Error(INVALID_SESSION_MESSAGE);
  const user = session.user;
  const email = trimText(textOf(user.email));
  const username =
    trimText(textOf(user.username)) || trimText(textOf(user.displayName)) || email.split("@")[0] || textOf(user.id);
  return {
    ...session,
    apiBaseUrl: textOf(session.apiBaseUrl) || platformBaseUrl(),
    remember: remember ?? session.remember !== false,
    user: normalizePlatformUser({ ...user, username, displayName: trimText(textOf(user.displayName)) || username }),
  };
}
