// What a typed sign-in name is sent as.

import { trimText } from "../lib/text";

// Accounts that signed up with a name only carry an address under a reserved domain that never receives mail.
export const SYNTHETIC_EMAIL_DOMAIN = "accounts.velmora.invalid";

function base64Url(text: string): string {
  let binary = "";
  for (const byte of new TextEncoder().encode(text)) binary += String.fromCharCode(byte);
  return btoa(binary).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

export function normalizeEmail(email: string): string {
  return trimText(email).toLowerCase();
}

export function syntheticAccountEmail(username: string): string {
  return `u-${base64Url(username.toLocaleLowerCase("zh-CN"))}@${SYNTHETIC_EMAIL_DOMAIN}`;
}

export type LoginIdentifier = { email: string } | { username: string; email: string };

// An address signs in as itself (lower-cased); a name keeps its capitals and travels with the synthetic
// address made from its lower-case form, so the platform finds the account either way.
export function loginIdentifier(typed: string): LoginIdentifier {
  const text = trimText(typed);
  if (text.includes("@")) return { email: text.toLowerCase() };
  return { username: text, email: syntheticAccountEmail(text) };
}
