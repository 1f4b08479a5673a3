// The fake platform's accounts, sessions and e-mail codes, and the answers of its account endpoints.
import { randomBytes, randomInt, randomUUID } from "node:crypto";

export class HttpError extends Error {
  constructor(status, code, message) {
    super(message);
    this.status = status;
    this.code = code;
  }
}

const token = () => randomBytes(24).toString("base64url");
const lower = (text) => String(text ?? "").trim().toLowerCase();

// The address the page derives from a sign-in name that is no address (the page's syntheticAccountEmail).
export function syntheticEmail(username, domain) {
  const encoded = Buffer.from(String(username).toLocaleLowerCase("zh-CN"), "utf8").toString("base64url");
  return `u-${encoded}@${domain}`;
}

export class Accounts {
  constructor({ publicUrl, tokenTtlSeconds = 3600, syntheticDomain = "accounts.velmora.invalid", log = () => {} }) {
    this.publicUrl = publicUrl;
    this.tokenTtlSeconds = tokenTtlSeconds;
    this.syntheticDomain = syntheticDomain;
    this.log = log;
    this.users = new Map(); // id -> user with password
    this.sessions = new Map(); // access token -> session
    this.emailCodes = new Map(); // "purpose|email" -> code
  }

  // What survives a restart of the fake (see --state-file): the accounts with their ids and the sessions that can
  // still be used or that tell the page why they ended. E-mail codes are short-lived and left out.
  saved() {
    const sessions = [...this.sessions.values()].filter((session) => session.state !== "revoked");
    return { users: [...this.users.values()], sessions };
  }

  restore({ users = [], sessions = [] }) {
    for (const user of users) this.users.set(user.id, user);
    for (const session of sessions) this.sessions.set(session.accessToken, session);
  }

  findByUsername(username) {
    return [...this.users.values()].find((user) => lower(user.username) === lower(username));
  }

  addUser({ username, password, email = null, status = "active", points = 0, id = randomUUID(), ...rest }) {
    const user = {
      id,
      username,
      email,
      emailVerified: email !== null,
      displayName: rest.displayName ?? username,
      avatarPreset: rest.avatarPreset ?? "avatar-01",
      status,
      lockReason: rest.lockReason ?? null,
      forcePasswordChange: rest.forcePasswordChange ?? false,
      points,
      createdAt: rest.createdAt ?? new Date().toISOString(),
      password,
    };
    this.users.set(id, user);
    return this.publicUser(user);
  }

  publicUser(user) {
    const { password: _password, ...visible } = user;
    return visible;
  }

  // Accepts the name in any letter case, the bound address, or the synthetic address of the name.
  findLogin(body) {
    const email = String(body.email ?? "").trim();
    const username = lower(body.username);
    for (const user of this.users.values()) {
      if (username && lower(user.username) === username) return user;
      if (!email) continue;
      // Base64 is case-sensitive: the synthetic address is compared exactly, a real one in any case.
      if (lower(user.email) === lower(email) || syntheticEmail(user.username, this.syntheticDomain) === email) {
        return user;
      }
    }
    return undefined;
  }

  findByEmail(email) {
    return [...this.users.values()].find((user) => lower(user.email) === lower(email));
  }

  openSession(user, deviceId) {
    const session = {
      accessToken: token(),
      refreshToken: token(),
      expiresAt: new Date(Date.now() + this.tokenTtlSeconds * 1000).toISOString(),
      userId: user.id,
      deviceId: String(deviceId ?? ""),
      state: "active", // "active", "replaced", "invalidated", "revoked"
      expired: false,
    };
    this.sessions.set(session.accessToken, session);
    return this.sessionAnswer(session);
  }

  sessionAnswer(session) {
    return {
      apiBaseUrl: this.publicUrl,
      accessToken: session.accessToken,
      refreshToken: session.refreshToken,
      expiresAt: session.expiresAt,
      user: this.publicUser(this.users.get(session.userId)),
    };
  }

  // A session that ended elsewhere answers with the code that tells the page why.
  checkEnded(session, unknownCode) {
    if (!session || session.state === "revoked") throw new HttpError(401, unknownCode, "Unauthorized");
    if (session.state === "replaced") throw new HttpError(401, "SESSION_REPLACED", "Session replaced");
    if (session.state === "invalidated") throw new HttpError(401, "SESSION_INVALIDATED", "Session invalidated");
  }

  sessionOf(accessToken) {
    const session = this.sessions.get(accessToken);
    this.checkEnded(session, "UNAUTHORIZED");
    if (session.expired || Date.parse(session.expiresAt) <= Date.now()) {
      throw new HttpError(401, "FST_JWT_AUTHORIZATION_TOKEN_EXPIRED", "Authorization token expired");
    }
    return session;
  }

  issueCode(email, purpose) {
    const code = String(randomInt(0, 1_000_000)).padStart(6, "0");
    this.emailCodes.set(`${purpose}|${lower(email)}`, code);
    this.log(`e-mail code for ${lower(email)} (${purpose}): ${code}`);
    return { accepted: true, retryAfterSeconds: 60 };
  }

  useCode(email, purpose, code) {
    const key = `${purpose}|${lower(email)}`;
    if (!code || this.emailCodes.get(key) !== String(code).trim()) {
      throw new HttpError(400, "INVALID_EMAIL_CODE", "Invalid e-mail code");
    }
    this.emailCodes.delete(key);
  }

  // Marks every session of a user (or of all users) and answers their access tokens.
  markSessions(state, userId) {
    const tokens = [];
    for (const session of this.sessions.values()) {
      if (session.state === "active" && (!userId || session.userId === userId)) {
        if (state === "expired") session.expired = true;
        else session.state = state;
        tokens.push(session.accessToken);
      }
    }
    return tokens;
  }

  // ---- endpoint bodies ----

  login(body) {
    const user = this.findLogin(body);
    if (!user || user.password !== body.password) {
      throw new HttpError(401, "INVALID_CREDENTIALS", "Invalid user name or password");
    }
    if (user.status !== "active") throw new HttpError(403, "ACCOUNT_LOCKED", "Account locked");
    return { session: this.openSession(user, body.deviceId) };
  }

  register(body) {
    if (this.findLogin({ username: body.username }) || this.findByEmail(body.email)) {
      throw new HttpError(409, "ACCOUNT_EXISTS", "Account exists");
    }
    this.useCode(body.email, "register", body.emailCode);
    const user = this.addUser({ username: body.username, email: lower(body.email), password: body.password });
    return { session: this.openSession(this.users.get(user.id), body.deviceId) };
  }

  emailCodeLogin(body) {
    this.useCode(body.email, "login", body.emailCode);
    const user = this.findByEmail(body.email);
    if (!user) throw new HttpError(404, "ACCOUNT_NOT_FOUND", "Account not found");
    return { session: this.openSession(user, body.deviceId) };
  }

  resetPassword(body) {
    this.useCode(body.email, "password_reset", body.emailCode);
    const user = this.findByEmail(body.email);
    if (!user) throw new HttpError(404, "ACCOUNT_NOT_FOUND", "Account not found");
    user.password = body.newPassword;
    if (user.status !== "active") return { session: null, locked: true };
    return { session: this.openSession(user, body.deviceId), locked: false };
  }

  refresh(body) {
    const old = [...this.sessions.values()].find((session) => session.refreshToken === body.refreshToken);
    this.checkEnded(old, "INVALID_REFRESH_TOKEN");
    old.state = "revoked";
    return { session: this.openSession(this.users.get(old.userId), body.deviceId) };
  }

  logout(session, body) {
    if (body?.refreshToken && body.refreshToken !== session.refreshToken) {
      throw new HttpError(400, "INVALID_REFRESH_TOKEN", "Refresh token does not belong to this session");
    }
    session.state = "revoked";
    return null;
  }

  offline(body) {
    const session = this.sessions.get(body?.accessToken);
    if (session && session.refreshToken === body.refreshToken) session.state = "revoked";
    return null;
  }

  userOf(session) {
    return this.users.get(session.userId);
  }

  changePassword(session, body) {
    const user = this.userOf(session);
    if (user.password !== body.currentPassword) throw new HttpError(400, "INVALID_PASSWORD", "Wrong password");
    user.password = body.newPassword;
    user.forcePasswordChange = false;
    return this.publicUser(user);
  }

  bindEmail(session, body) {
    this.useCode(body.email, "bind", body.emailCode);
    const user = this.userOf(session);
    user.email = lower(body.email);
    user.emailVerified = true;
    return this.publicUser(user);
  }
}
