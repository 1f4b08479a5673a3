// The checks the account screens make before they ask the platform.

import { trimText } from "../../lib/text";

export const CODE_LENGTH = 6;
export const CODE_COUNTDOWN_SECONDS = 60;
export const MIN_PASSWORD_LENGTH = 8;

// A part, "@", a part, ".", a part: none empty, none holding white space.
export function looksLikeEmail(text: string): boolean {
  return /^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(trimText(text));
}

// Digits only, at most six: anything else typed or pasted is dropped.
export function codeDigits(text: string): string {
  return text.replace(/\D/g, "").slice(0, CODE_LENGTH);
}

// A new user name counts characters, not bytes: three Chinese characters are three.
export function registrationNameValid(name: string): boolean {
  const length = Array.from(trimText(name)).length;
  return length >= 3 && length <= 6;
}
