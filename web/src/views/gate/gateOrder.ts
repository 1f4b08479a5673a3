// Which screen the account gate shows, first matching rule first.

import type { AccountState } from "../../state/appState";
import { readStoredText, writeStoredText } from "../../state/webStorage";

export type GateScreen = "loading" | "signIn" | "locked" | "offline" | "passwordChange" | "emailBinding" | "app";

export const EMAIL_BINDING_SKIPPED_KEY = "vl-email-binding-skipped";

// `signInRunning`: a sign-in, registration or reset of the sign-in screen is under way; that screen then stays
// with its own busy state instead of the loading spinner, so its form and its error survive.
export function gateScreen(account: AccountState, bindingSkippedBy: string | null, signInRunning: boolean): GateScreen {
  if (account.loading) return signInRunning ? "signIn" : "loading";
  const user = account.session?.user;
  if (!user) return "signIn";
  if (user.status === "locked") return "locked";
  if (account.connection === "offline") return "offline";
  if (user.forcePasswordChange === true) return "passwordChange";
  if (user.emailVerified !== true && bindingSkippedBy !== user.id) return "emailBinding";
  return "app";
}

// The binding put off for this run of the program: session storage lives exactly as long.
export function bindingSkippedBy(storage: Storage | undefined): string | null {
  return readStoredText(storage, EMAIL_BINDING_SKIPPED_KEY);
}

export function skipBinding(storage: Storage | undefined, userId: string): void {
  writeStoredText(storage, EMAIL_BINDING_SKIPPED_KEY, userId);
}
