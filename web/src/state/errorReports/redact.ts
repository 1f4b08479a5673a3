// Everything the page reports about its own errors leaves the machine, so each text is stripped of what could
// identify the user or unlock an account first: user content, tokens, keys, passwords, addresses, local paths
// and inline data. The steps run in a fixed order; later steps never see what an earlier one removed.

export const REDACTED_CONTENT = "[REDACTED_CONTENT]";
export const REDACTED = "[REDACTED]";
export const REDACTED_KEY = "[REDACTED_KEY]";
export const REDACTED_TOKEN = "[REDACTED_TOKEN]";
export const URL_MARK = "[URL]";
export const EMAIL_MARK = "[EMAIL]";
export const LOCAL_PATH_MARK = "[LOCAL_PATH]";
export const DATA_URL_MARK = "[DATA_URL]";

// A member that carries the user's own content (a prompt, chat messages): everything from it to the end goes,
// because the content may run over many lines and members.
const CONTENT_MEMBER = /["']?(?:prompt|messages|contents)["']?\s*[:=]/i;

const BEARER = /Bearer\s+[^\s"',}]+/gi;

// The secret-key form of OpenAI-compatible services, and Google's API keys.
const SECRET_KEY_WORD = /(?<![A-Za-z0-9_-])sk-[A-Za-z0-9_-]+/g;
const GOOGLE_API_KEY = /(?<![A-Za-z0-9_-])AIza[0-9A-Za-z_-]{35}(?![A-Za-z0-9_-])/g;

// Three base64url groups; only those whose first group decodes to a JSON object are tokens.
const JWT_CANDIDATE = /(?<![A-Za-z0-9_.-])([A-Za-z0-9_-]+)\.[A-Za-z0-9_-]+\.[A-Za-z0-9_-]*(?![A-Za-z0-9_-])/g;

// Names whose value is a secret. No leading word boundary: "x-goog-api-key", "idToken" or "client_secret" are
// caught through the name inside them. The value is a double-quoted string with its escapes, a single-quoted
// string, or the rest of the line.
const SECRET_MEMBER =
  /(["']?(?:api[-_ ]?key|accessToken|refreshToken|token|secret|newPassword|currentPassword|password|emailCode|totp|prompt|messages|contents)["']?\s*[:=]\s*)(?:"(?:[^"\\\r\n]|\\.)*"|'(?:[^'\\\r\n]|\\.)*'|[^\r\n]*)/gi;

const WEB_ADDRESS = /https?:\/\/[^\s"'<>]+/gi;
const EMAIL_ADDRESS = /[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)*\.[A-Za-z]{2,}/g;

// Home folders (macOS, Linux), the other Linux places that hold user files, and Windows drive paths.
const LOCAL_PATH = /(?:\/(?:Users|home|root|tmp|mnt|media|run\/media)(?=[/\s]|$)|[A-Za-z]:\\)\S*/g;

const INLINE_DATA = /(?<![A-Za-z0-9_])(?:data|blob):\S*/gi;

function base64UrlDecode(group: string): string | undefined {
  try {
    const base64 = group.replace(/-/g, "+").replace(/_/g, "/");
    const binary = atob(base64 + "=".repeat((4 - (base64.length % 4)) % 4));
    return new TextDecoder("utf-8", { fatal: true }).decode(Uint8Array.from(binary, (c) => c.charCodeAt(0)));
  } catch {
    return undefined;
  }
}

function encodesJsonObject(group: string): boolean {
  const text = base64UrlDecode(group);
  if (text === undefined) return false;
  try {
    const value: unknown = JSON.parse(text);
    return typeof value === "object" && value !== null && !Array.isArray(value);
  } catch {
    return false;
  }
}

function valueText(value: unknown): string {
  if (value === undefined || value === null) return "";
  return typeof value === "string" ? value : String(value);
}

// The redacted text of `value`, cut to `limit` UTF-16 code units.
export function redactText(value: unknown, limit: number): string {
  let text = valueText(value);

  const content = CONTENT_MEMBER.exec(text);
  if (content) text = text.slice(0, content.index) + REDACTED_CONTENT;

  text = text.replace(BEARER, "Bearer " + REDACTED);
  text = text.replace(SECRET_KEY_WORD, REDACTED_KEY);
  text = text.replace(GOOGLE_API_KEY, REDACTED_KEY);
  text = text.replace(JWT_CANDIDATE, (match, header: string) => (encodesJsonObject(header) ? REDACTED_TOKEN : match));
  text = text.replace(SECRET_MEMBER, (_match, nameAndSeparator: string) => nameAndSeparator + REDACTED);
  text = text.replace(WEB_ADDRESS, URL_MARK);
  text = text.replace(EMAIL_ADDRESS, EMAIL_MARK);
  text = text.replace(LOCAL_PATH, LOCAL_PATH_MARK);
  text = text.replace(INLINE_DATA, DATA_URL_MARK);

  return text.slice(0, limit);
}
