import { describe, expect, it } from "vitest";
import type { AccountState } from "../../state/appState";
import { testSession, testUser } from "../../state/testing/testEnvironment";
import { gateScreen, type GateScreen } from "./gateOrder";
import type { PlatformUser } from "../../bridge/platformRecords";

function account(user: Partial<PlatformUser> | null, fields: Partial<AccountState> = {}): AccountState {
  const session = user ? { ...testSession("u1"), user: testUser("u1", { emailVerified: true, ...user }) } : null;
  return { session, connection: "online", loading: false, configured: true, ...fields };
}

describe("the account gate's order", () => {
  const cases: [string, AccountState, string | null, boolean, GateScreen][] = [
    ["restoring", account(null, { loading: true }), null, false, "loading"],
    ["a sign-in under way keeps its own screen", account(null, { loading: true }), null, true, "signIn"],
    ["nobody signed in", account(null), null, false, "signIn"],
    ["locked, even offline and with a password to change", account({ status: "locked", forcePasswordChange: true }, { connection: "offline" }), null, false, "locked"],
    ["offline before the password change", account({ forcePasswordChange: true, emailVerified: false }, { connection: "offline" }), null, false, "offline"],
    ["the password change before the binding", account({ forcePasswordChange: true, emailVerified: false }), null, false, "passwordChange"],
    ["an e-mail to bind", account({ emailVerified: false }), null, false, "emailBinding"],
    ["binding put off by this user", account({ emailVerified: false }), "u1", false, "app"],
    ["binding put off by another user", account({ emailVerified: false }), "u2", false, "emailBinding"],
    ["an unknown verification counts as not verified", account({ emailVerified: undefined }), null, false, "emailBinding"],
    ["everything in order", account({}), null, false, "app"],
  ];
  it.each(cases)("%s", (_name, state, skippedBy, signInRunning, expected) => {
    expect(gateScreen(state, skippedBy, signInRunning)).toBe(expected);
  });
});
