// The core of the page state container that its actions, loops and reactions share: the store, the
// counters and marks that live outside the rendered state, notices, and the session with its token freshness.

import { SESSION_EXPIRED_MESSAGE } from "../bridge/pageCommands";
import type { PlatformSession } from "../bridge/platformRecords";
import type { AppSettings } from "../bridge/settingsRecords";
import { saveNormalSettings } from "./settings/normalize";
import { PlatformErrorCode, hasPlatformCode } from "../platform/errors";
import { connectionOf, initialAppState, signedInUserId, type AppState, type Connection } from "./appState";
import type { AppEnvironment } from "./environment";
import { sharedFlight } from "./loops/flight";
import { managedModelLabeller } from "./notices/modelLabels";
import { TOAST_LIFETIME_MS, withNotification, withoutIds, type Tone } from "./notices/noticeLists";
import { Store } from "./store";
import { withResolvedVideoModel } from "./videoModel";

export const SESSION_REPLACED_NOTICE = "该账号已在其他位置登录，本地会话已被挤下线。";
export const SESSION_INVALIDATED_NOTICE = SESSION_EXPIRED_MESSAGE;

// A session closer to its end than this is refreshed before use.
export const TOKEN_REFRESH_MARGIN_MS = 120_000;

export function expiresWithin(session: PlatformSession, marginMs: number, now: Date): boolean {
  const remaining = Date.parse(session.expiresAt) - now.getTime();
  return !(remaining >= marginMs);
}

// The notice a platform failure ends the session with, if it ends it.
export function sessionEndingNotice(error: unknown): string | undefined {
  if (hasPlatformCode(error, PlatformErrorCode.SessionReplaced) || hasPlatformCode(error, PlatformErrorCode.DeviceLimitReached)) {
    return SESSION_REPLACED_NOTICE;
  }
  if (hasPlatformCode(error, PlatformErrorCode.SessionInvalidated)) return SESSION_INVALIDATED_NOTICE;
  return undefined;
}

export class AppRuntime {
  readonly store: Store<AppState>;
  // Counters that make late answers recognisable: a key action or an account switch bumps its generation.
  keyStatusGeneration = 0;
  inboxGeneration = 0;
  heartbeatFailures = 0;
  runningSubmissions = 0;
  // Tasks the user stopped following, honoured by a query already under way.
  stoppedTasks = new Set<string>();
  private readonly toastTimers = new Set<ReturnType<typeof setTimeout>>();
  private settingsTurn: Promise<unknown> = Promise.resolve();

  constructor(readonly env: AppEnvironment, initial: AppState = initialAppState(env.online())) {
    this.store = new Store(initial);
  }

  state(): AppState {
    return this.store.get();
  }

  userId(): string {
    return signedInUserId(this.state());
  }

  session(): PlatformSession | null {
    return this.state().account.session;
  }

  // ---- notices ----

  notify(tone: Tone, title: string, message: string): void {
    const { page, settings } = this.state();
    if (tone === "error") void this.env.reporter.report("error", "ui.notification", title + ": " + message, undefined, page);
    const label = managedModelLabeller(settings);
    const toast = { id: this.env.randomId(), tone, title: label(title), message: label(message) };
    const entry = { ...toast, createdAt: this.env.now().toISOString(), read: false };
    this.store.set((s) => ({ toasts: [...s.toasts, toast], notifications: withNotification(s.notifications, entry) }));
    const timer = setTimeout(() => {
      this.toastTimers.delete(timer);
      this.dismissToast(toast.id);
    }, TOAST_LIFETIME_MS);
    this.toastTimers.add(timer);
  }

  dismissToast(id: string): void {
    this.store.set((s) => ({ toasts: withoutIds(s.toasts, [id]) }));
  }

  // ---- settings ----

  // New settings, with the draft's video model chosen again against them.
  applySettings(settings: AppSettings): void {
    this.store.set((s) => ({ settings, draft: withResolvedVideoModel(s.draft, settings) }));
  }

  // Saves the page's settings one at a time, each built from the settings current when its turn comes, so a
  // save that waited (a catalogue merge after a slow fetch, say) never writes over one that finished meanwhile.
  // `build` answers null to save nothing. The saved settings are applied while the save's user is still the
  // signed-in one; `applied` tells whether they were.
  saveSettingsInTurn(
    userId: string,
    build: (current: AppSettings) => AppSettings | null,
  ): Promise<{ saved: AppSettings; applied: boolean } | null> {
    const turn = this.settingsTurn.then(async () => {
      const next = build(this.state().settings);
      if (!next) return null;
      const saved = await saveNormalSettings(next, userId);
      const applied = this.userId() === userId;
      if (applied) this.applySettings(saved);
      return { saved, applied };
    });
    this.settingsTurn = turn.catch(() => undefined);
    return turn;
  }

  // ---- session ----

  // Setting a session also takes the connection from the browser's flag, unless the caller knows better.
  setSession(session: PlatformSession | null, changes: { notice?: string; loading?: boolean; connection?: Connection } = {}): void {
    this.store.set((s) => ({
      account: { ...s.account, ...changes, session, connection: changes.connection ?? connectionOf(this.env.online()) },
    }));
  }

  setAccount(changes: Partial<AppState["account"]>): void {
    this.store.set((s) => ({ account: { ...s.account, ...changes } }));
  }

  // The session ended elsewhere: only the local copy is forgotten, and the sign-in screen says why.
  endSession(notice: string): void {
    this.heartbeatFailures = 0;
    this.env.platform.signOut(null).catch((error) => console.warn("Unable to clear the stored session:", error));
    this.setAccount({ session: null, notice });
  }

  // Ends the session when the failure says it was replaced or invalidated, as long as it is still the session
  // the failed call was made for.
  endSessionOnFailure(error: unknown, userId: string): void {
    const notice = sessionEndingNotice(error);
    if (notice && userId && this.userId() === userId) this.endSession(notice);
  }

  // The session to call the platform with: the current one, refreshed when it is close to its end (or when
  // `force`d after the platform said the token expired). One refresh at a time; callers meanwhile share it.
  async freshSession(session: PlatformSession, force = false): Promise<PlatformSession> {
    const current = this.session();
    const inHand = current && current.accessToken !== session.accessToken ? current : session;
    if (!force && !expiresWithin(inHand, TOKEN_REFRESH_MARGIN_MS, this.env.now())) return inHand;
    return this.refreshShared(inHand);
  }

  private readonly refreshShared = sharedFlight(async (session: PlatformSession): Promise<PlatformSession> => {
    const refreshed = await this.env.platform.refreshSession(session);
    const current = this.session();
    if (current?.refreshToken !== session.refreshToken) {
      // Someone signed in, out or refreshed meanwhile: that session wins. The account client stored the
      // refreshed one, so the store gets the current one back (a sign-out stays a sign-out).
      await this.env.platform
        .storeSession(current, current ? current.remember !== false : true)
        .catch((error) => console.warn("Unable to restore the stored session:", error));
      if (!current) throw new Error(SESSION_EXPIRED_MESSAGE);
      return current;
    }
    this.heartbeatFailures = 0;
    this.setSession(refreshed);
    return refreshed;
  });

  // A platform call for the signed-in user with a fresh token; an expired-token answer refreshes once and
  // tries again. A replaced or invalidated session ends; the failure is passed on in every case.
  async authenticated<T>(operation: (session: PlatformSession) => Promise<T>): Promise<T> {
    const session = this.session();
    if (!session) throw new Error(SESSION_EXPIRED_MESSAGE);
    try {
      const fresh = await this.freshSession(session);
      try {
        return await operation(fresh);
      } catch (error) {
        if (!hasPlatformCode(error, PlatformErrorCode.TokenExpired)) throw error;
        return await operation(await this.freshSession(fresh, true));
      }
    } catch (error) {
      this.endSessionOnFailure(error, session.user.id);
      throw error;
    }
  }

  dispose(): void {
    for (const timer of this.toastTimers) clearTimeout(timer);
    this.toastTimers.clear();
  }
}
