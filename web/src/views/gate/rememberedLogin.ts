// The sign-in screen's two remember choices and the login kept in the system keychain. Keeping the password
// needs keeping the name, so the two choices move together; unticking either forgets the kept login.

import type { RememberedPlatformLogin } from "../../bridge/platformRecords";

export interface RememberChoices {
  remember: boolean; // keep the typed name for the next sign-in screen
  rememberPassword: boolean; // keep name and password in the keychain
}

export const INITIAL_CHOICES: RememberChoices = { remember: true, rememberPassword: false };

// A kept login was found: both choices stand as they were when it was kept.
export const KEPT_LOGIN_CHOICES: RememberChoices = { remember: true, rememberPassword: true };

export type RememberChoice = keyof RememberChoices;

export interface ChoiceChange {
  choices: RememberChoices;
  forgetKeptLogin: boolean;
}

export function changeChoice(choices: RememberChoices, choice: RememberChoice, checked: boolean): ChoiceChange {
  if (checked) {
    const next = choice === "rememberPassword" ? KEPT_LOGIN_CHOICES : { ...choices, remember: true };
    return { choices: next, forgetKeptLogin: false };
  }
  const next = choice === "remember" ? { remember: false, rememberPassword: false } : { ...choices, rememberPassword: false };
  return { choices: next, forgetKeptLogin: true };
}

interface Credentials {
  username: string;
  password: string;
}

export function withLogin<F extends Credentials>(form: F, login: RememberedPlatformLogin): F {
  return { ...form, username: login.username, password: login.password };
}

// Back on the sign-in tab the kept login returns; every other tab, and a sign-in without one, starts with an
// empty password.
export function formForTab<F extends Credentials>(form: F, signIn: boolean, kept: RememberedPlatformLogin | null): F {
  return signIn && kept ? withLogin(form, kept) : { ...form, password: "" };
}
