// The account operations of the platform: signing in in its three ways, registering, resetting and changing the
// password, refreshing, the account record and signing out. Every session that results is handed to the
// program's store.

import { loadRememberedPlatformLogin, saveRememberedPlatformLogin } from "../bridge/commands/session";
import { SESSION_EXPIRED_MESSAGE } from "../bridge/pageCommands";
import type { PlatformSession, PlatformUser, RememberedPlatformLogin } from "../bridge/platformRecords";
import { isRecord, trimText } from "../lib/text";
import { platformBaseUrl } from "./buildConfig";
import { PlatformApiError, PlatformErrorCode, hasPlatformCode } from "./errors";
import { loginIdentifier, normalizeEmail } from "./identifier";
import { platformDeviceId, platformRequest } from "./request";
import { rememberLoginName, storePlatformSession, storeSessionAsIs } from "./session";
import { normalizePlatformSession, normalizePlatformUser } from "./sessionShape";

export type EmailCodePurpose = "register" | "password_reset" | "login";

interface SessionAnswer {
  session?: PlatformSession;
}

const REMEMBERED_PASSWORD_WARNING = "无法更新系统安全凭据库中的登录密码：";
export const EMAIL_CODE_REQUIRED_MESSAGE = "请输入邮箱和验证码。";

async function updateRememberedLogin(credential: RememberedPlatformLogin | null): Promise<void> {
  try {
    await saveRememberedPlatformLogin(credential);
  } catch (error) {
    console.warn(REMEMBERED_PASSWORD_WARNING, error);
  }
}

// The session member of an answer; an empty or non-JSON answer has none, and the shaping then refuses it.
function sessionOf(answer: unknown): PlatformSession {
  return (isRecord(answer) ? answer.session : undefined) as PlatformSession;
}

// A new session from a sign-in answer: shaped, its name remembered (or forgotten) and stored.
async function adoptSession(answer: unknown, typedName: string, remember: boolean): Promise<PlatformSession> {
  const session = normalizePlatformSession(sessionOf(answer), remember);
  rememberLoginName(trimText(typedName), remember);
  await storePlatformSession(session, remember);
  return session;
}

export interface PasswordSignIn {
  identifier: string;
  password: string;
  remember?: boolean;
  rememberPassword?: boolean;
}

export async function signInWithPassword(request: PasswordSignIn): Promise<PlatformSession> {
  const answer = await platformRequest("/v1/auth/login", {
    method: "POST",
    body: { ...loginIdentifier(request.identifier), password: request.password, deviceId: await platformDeviceId() },
  });
  const session = await adoptSession(answer, request.identifier, request.remember ?? true);
  await updateRememberedLogin(
    request.rememberPassword ? { username: trimText(request.identifier), password: request.password } : null,
  );
  return session;
}

export interface Registration {
  username: string;
  email: string;
  emailCode: string;
  password: string;
  remember?: boolean;
}

export async function register(request: Registration): Promise<PlatformSession> {
  const answer = await platformRequest("/v1/auth/register", {
    method: "POST",
    body: {
      username: trimText(request.username),
      email: normalizeEmail(request.email),
      emailCode: trimText(request.emailCode),
      password: request.password,
      deviceId: await platformDeviceId(),
    },
  });
  return adoptSession(answer, request.username, request.remember ?? true);
}

export interface EmailCodeRequestAnswer {
  accepted: boolean;
  retryAfterSeconds: number;
}

export async function requestEmailCode(email: string, purpose: EmailCodePurpose): Promise<EmailCodeRequestAnswer> {
  return platformRequest<EmailCodeRequestAnswer>("/v1/auth/email-code/request", {
    method: "POST",
    body: { email: normalizeEmail(email), purpose, deviceId: await platformDeviceId() },
  });
}

export interface EmailCodeSignIn {
  email: string;
  emailCode: string;
  remember?: boolean;
}

export async function signInWithEmailCode(request: EmailCodeSignIn): Promise<PlatformSession> {
  if (!trimText(request.email) || !trimText(request.emailCode)) throw new Error(EMAIL_CODE_REQUIRED_MESSAGE);
  const answer = await platformRequest("/v1/auth/email-code/login", {
    method: "POST",
    body: {
      email: normalizeEmail(request.email),
      emailCode: trimText(request.emailCode),
      deviceId: await platformDeviceId(),
    },
  });
  return adoptSession(answer, request.email, request.remember ?? true);
}

export interface PasswordReset {
  email: string;
  emailCode: string;
  newPassword: string;
  remember?: boolean;
}

export interface PasswordResetAnswer {
  session: PlatformSession | null;
  locked: boolean;
}

// A reset may sign the user in at once; either way the remembered password no longer holds.
export async function resetPassword(request: PasswordReset): Promise<PasswordResetAnswer> {
  const answer = await platformRequest<SessionAnswer & { locked?: boolean }>("/v1/auth/password/reset", {
    method: "POST",
    body: {
      email: normalizeEmail(request.email),
      emailCode: trimText(request.emailCode),
      newPassword: request.newPassword,
      deviceId: await platformDeviceId(),
    },
  });
  const fields = isRecord(answer) ? answer : {};
  const session = fields.session ? await adoptSession(fields, request.email, request.remember ?? true) : null;
  await saveRememberedPlatformLogin(null).catch(() => undefined);
  return { ...fields, session, locked: fields.locked === true };
}

// A refresh token the platform refuses (401) will never be accepted again: the session counts as invalidated,
// so the user meets the sign-in screen with its notice rather than an offline page that cannot recover. A
// session replaced elsewhere keeps its own code.
function refusedRefresh(error: unknown): unknown {
  const endedElsewhere = [PlatformErrorCode.SessionReplaced, PlatformErrorCode.DeviceLimitReached].some((code) =>
    hasPlatformCode(error, code),
  );
  if (!(error instanceof PlatformApiError) || error.status !== 401 || endedElsewhere) return error;
  return new PlatformApiError(SESSION_EXPIRED_MESSAGE, 401, PlatformErrorCode.SessionInvalidated);
}

// A new session for the old one's refresh token, stored and returned. It keeps the old one's remember flag.
export async function refreshPlatformSession(session: PlatformSession): Promise<PlatformSession> {
  const answer = await platformRequest("/v1/auth/refresh", {
    method: "POST",
    body: { refreshToken: session.refreshToken, deviceId: await platformDeviceId() },
  }).catch((error: unknown) => {
    throw refusedRefresh(error);
  });
  const remember = session.remember !== false;
  const refreshed = normalizePlatformSession(
    { ...sessionOf(answer), apiBaseUrl: platformBaseUrl() },
    remember,
  );
  await storePlatformSession(refreshed, remember);
  return refreshed;
}

export async function fetchCurrentUser(session: PlatformSession): Promise<PlatformUser> {
  return normalizePlatformUser(await platformRequest<PlatformUser>("/v1/account/me", { method: "GET" }, session.accessToken));
}

async function withUpdatedUser(session: PlatformSession, user: PlatformUser): Promise<PlatformSession> {
  const updated = { ...session, user: normalizePlatformUser(user) };
  await storeSessionAsIs(updated);
  return updated;
}

export async function updateAvatar(session: PlatformSession, avatarPreset: string): Promise<PlatformSession> {
  const user = await platformRequest<PlatformUser>(
    "/v1/account/profile",
    { method: "PATCH", body: { avatarPreset } },
    session.accessToken,
  );
  return withUpdatedUser(session, user);
}

export async function requestEmailBindingCode(session: PlatformSession, email: string): Promise<EmailCodeRequestAnswer> {
  return platformRequest<EmailCodeRequestAnswer>(
    "/v1/account/email/code",
    { method: "POST", body: { email: normalizeEmail(email) } },
    session.accessToken,
  );
}

export async function bindEmail(session: PlatformSession, email: string, emailCode: string): Promise<PlatformSession> {
  const user = await platformRequest<PlatformUser>(
    "/v1/account/email",
    { method: "PUT", body: { email: normalizeEmail(email), emailCode: trimText(emailCode) } },
    session.accessToken,
  );
  return withUpdatedUser(session, user);
}

// A remembered password of this user follows the change; one of another name is left alone.
export async function changePassword(
  session: PlatformSession,
  currentPassword: string,
  newPassword: string,
): Promise<PlatformSession> {
  const user = await platformRequest<PlatformUser>(
    "/v1/account/password",
    { method: "POST", body: { currentPassword, newPassword } },
    session.accessToken,
  );
  const updated = await withUpdatedUser(session, user);
  try {
    const remembered = await loadRememberedPlatformLogin();
    if (remembered && trimText(remembered.username) === trimText(updated.user.username)) {
      await saveRememberedPlatformLogin({ username: updated.user.username, password: newPassword });
    }
  } catch (error) {
    console.warn(REMEMBERED_PASSWORD_WARNING, error);
  }
  return updated;
}

// Tells the platform when it can be reached (failures do not keep anyone signed in), then forgets the stored
// session. Without a session (replaced or invalidated elsewhere) only the local copy goes.
export async function signOut(session: PlatformSession | null): Promise<void> {
  if (session && platformBaseUrl()) {
    await platformRequest(
      "/v1/auth/logout",
      { method: "POST", body: { refreshToken: session.refreshToken } },
      session.accessToken,
    ).catch(() => undefined);
  }
  await storePlatformSession(null);
}
