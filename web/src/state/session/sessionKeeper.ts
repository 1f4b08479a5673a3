// Keeping the platform session alive: the restore at start and the heartbeat every 20 s.

import type { PlatformSession, PlatformUser } from "../../bridge/platformRecords";
import { PlatformApiError } from "../../platform/errors";
import { TOKEN_REFRESH_MARGIN_MS, expiresWithin, sessionEndingNotice, type AppRuntime } from "../runtime";

export const HEARTBEAT_INTERVAL_MS = 20_000;
const OFFLINE_AFTER_FAILURES = 2;

// The account fetched with `session`; when the platform refuses its access token (a 401 that does not say the
// session ended elsewhere), once more after a forced refresh. A platform that no longer knows the session then
// refuses the refresh token too, which ends the session instead of counting as the platform being away.
async function currentUser(
  rt: AppRuntime,
  session: PlatformSession,
  refresh: (session: PlatformSession) => Promise<PlatformSession>,
): Promise<{ session: PlatformSession; user: PlatformUser }> {
  try {
    return { session, user: await rt.env.platform.fetchCurrentUser(session) };
  } catch (error) {
    if (!(error instanceof PlatformApiError) || error.status !== 401 || sessionEndingNotice(error)) throw error;
    const refreshed = await refresh(session);
    return { session: refreshed, user: await rt.env.platform.fetchCurrentUser(refreshed) };
  }
}

// The stored session, refreshed when near its end and brought up to date with the account; a session the
// platform ended elsewhere ends here too. Other failures keep it as stored (or as last refreshed).
export async function restoreSession(rt: AppRuntime): Promise<void> {
  let session: PlatformSession | null = null;
  try {
    session = await rt.env.platform.loadStoredSession();
  } catch (error) {
    console.warn("Unable to read the stored session:", error);
  }
  let notice: string | undefined;
  let accountUnconfirmed = false;
  if (session && rt.env.online()) {
    let latest = session;
    try {
      if (expiresWithin(latest, TOKEN_REFRESH_MARGIN_MS, rt.env.now())) latest = await rt.env.platform.refreshSession(latest);
      const fetched = await currentUser(rt, latest, async (stale) => (latest = await rt.env.platform.refreshSession(stale)));
      latest = { ...fetched.session, user: fetched.user };
      await rt.env.platform.storeSession(latest, latest.remember !== false);
      session = latest;
    } catch (error) {
      notice = sessionEndingNotice(error);
      session = notice ? null : latest;
      // The stored copy cannot say how the account stands now (its e-mail binding, for one, is not kept), so
      // until the platform answers the user gets the read-only offline view, not screens built on a guess.
      accountUnconfirmed = !notice;
    }
  }
  if (notice) rt.endSession(notice);
  rt.setSession(session, accountUnconfirmed ? { loading: false, connection: "offline" } : { loading: false });
}

// The heartbeat: the account fetched again (the token refreshed first when near its end). Failures are counted;
// the second in a row, or any while the browser is offline, marks the connection offline.
export async function refreshAccount(rt: AppRuntime): Promise<void> {
  const session = rt.session();
  if (!session || !rt.env.online()) return;
  const userId = session.user.id;
  try {
    const { user } = await currentUser(rt, await rt.freshSession(session), (stale) => rt.freshSession(stale, true));
    const current = rt.session();
    if (!current || current.user.id !== userId) return;
    const updated = { ...current, user };
    await rt.env.platform.storeSession(updated, updated.remember !== false);
    if (rt.userId() !== userId) return;
    rt.heartbeatFailures = 0;
    rt.setSession({ ...rt.session()!, user });
  } catch (error) {
    if (sessionEndingNotice(error)) {
      rt.endSessionOnFailure(error, userId);
    } else if (rt.userId() === userId) {
      rt.heartbeatFailures += 1;
      if (!rt.env.online() || rt.heartbeatFailures >= OFFLINE_AFTER_FAILURES) rt.setAccount({ connection: "offline" });
    }
    throw error;
  }
}
