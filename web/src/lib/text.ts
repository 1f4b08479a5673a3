// Small text helpers shared by every normaliser of the page. Trimming follows the same 25 White_Space code points
// as the program's backend, so a value the page keeps is never one the backend would cut differently
// (String.prototype.trim also cuts U+FEFF and keeps U+0085).

const WHITE_SPACE = "\\t\\n\\u000B\\f\\r \\u0085\\u00A0\\u1680\\u2000-\\u200A\\u2028\\u2029\\u202F\\u205F\\u3000";
const LEADING = new RegExp(`^[${WHITE_SPACE}]+`);
const TRAILING = new RegExp(`[${WHITE_SPACE}]+$`);

export function trimText(text: string): string {
  return text.replace(LEADING, "").replace(TRAILING, "");
}

// A received value as text: strings pass, anything else counts as missing.
export function textOf(value: unknown, fallback = ""): string {
  return typeof value === "string" ? value : fallback;
}

export function trimmedTextOf(value: unknown): string {
  return trimText(textOf(value));
}

// Trimmed, then every trailing "/" removed: the one form in which base URLs are compared.
export function trimmedBaseUrl(value: unknown): string {
  return trimmedTextOf(value).replace(/\/+$/, "");
}

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export function listOf(value: unknown): unknown[] {
  return Array.isArray(value) ? value : [];
}

export function unique<T>(values: Iterable<T>): T[] {
  return [...new Set(values)];
}

// Limits count code points, not UTF-16 units, so a name is never cut inside a character.
export function firstCodePoints(text: string, count: number): string {
  return Array.from(text).slice(0, count).join("");
}
