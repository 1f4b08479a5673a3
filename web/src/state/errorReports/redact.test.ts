import { describe, expect, it } from "vitest";
import { redactText } from "./redact";

const LIMIT = 4000;
const jwtPart = (value: object) => Buffer.from(JSON.stringify(value)).toString("base64url");
const JWT = `${jwtPart({ alg: "HS256", typ: "JWT" })}.${jwtPart({ sub: "user-1" })}.c2lnbmF0dXJl`;
const GOOGLE_KEY = "AIza" + "SyA1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6Q";

describe("redaction of report texts", () => {
  it.each([
    ["bearer token", "request failed: Authorization: Bearer abc.def-123, retry", "request failed: Authorization: Bearer [REDACTED], retry"],
    ["bearer in any case, up to a quote", '{"h":"bearer xyz"}', '{"h":"Bearer [REDACTED]"}'],
    ["OpenAI-style key", "key sk-proj_AbC-123 was refused", "key [REDACTED_KEY] was refused"],
    ["not a key inside a word", "task-runner risk-free", "task-runner risk-free"],
    ["Google API key", `key ${GOOGLE_KEY} invalid`, "key [REDACTED_KEY] invalid"],
    ["JSON Web Token", `token was ${JWT} (expired)`, "token was [REDACTED_TOKEN] (expired)"],
    ["dotted words are not tokens", "version 1.2.3 of file.name.txt", "version 1.2.3 of file.name.txt"],
    ["double-quoted secret member with escapes", '{"password":"a\\"b","ok":1}', '{"password":[REDACTED],"ok":1}'],
    ["single-quoted secret member", "{'accessToken': 'x y'}", "{'accessToken': [REDACTED]}"],
    ["unquoted value runs to the end of the line", "refreshToken=abc def\nnext line", "refreshToken=[REDACTED]\nnext line"],
    ["api key spellings", "api key: 1\napi_key=2\nAPIKEY: 3", "api key: [REDACTED]\napi_key=[REDACTED]\nAPIKEY: [REDACTED]"],
    ["x-api-key and x-goog-api-key headers", "x-api-key: k1\nx-goog-api-key: k2", "x-api-key: [REDACTED]\nx-goog-api-key: [REDACTED]"],
    ["password family and codes", "newPassword=a\ncurrentPassword=b\nemailCode: 123456\ntotp=999\nsecret: s", "newPassword=[REDACTED]\ncurrentPassword=[REDACTED]\nemailCode: [REDACTED]\ntotp=[REDACTED]\nsecret: [REDACTED]"],
    ["web address", 'fetch https://relay.example.com/v1/x?y=1 "failed"', 'fetch [URL] "failed"'],
    ["e-mail address", "user ann.lee+test@example.co.uk not found", "user [EMAIL] not found"],
    ["macOS and Linux home paths", "open /Users/ann/a.mp4 and /home/bob/b.png", "open [LOCAL_PATH] and [LOCAL_PATH]"],
    ["Linux places outside home", "/root/x /tmp/y.mp4 /mnt/disk/z /media/usb/w /run/media/ann/v", "[LOCAL_PATH] [LOCAL_PATH] [LOCAL_PATH] [LOCAL_PATH] [LOCAL_PATH]"],
    ["other absolute paths stay", "/usr/lib/x.so /var/log", "/usr/lib/x.so /var/log"],
    ["Windows drive path", "C:\\Users\\ann\\v.mp4 missing", "[LOCAL_PATH] missing"],
    ["data and blob URLs", "img data:image/png;base64,AAAA and BLOB:velmora://app/1", "img [DATA_URL] and [DATA_URL]"],
    ["metadata is not a data URL", "metadata: 5", "metadata: 5"],
    ["prompt member cuts to the end", 'bad request {"model":"m","prompt":"a cat","size":"1k"}\nmore', 'bad request {"model":"m",[REDACTED_CONTENT]'],
    ["messages member in any case", "body MESSAGES = [1,2]", "body [REDACTED_CONTENT]"],
  ])("%s", (_name, input, expected) => {
    expect(redactText(input, LIMIT)).toBe(expected);
  });

  it("replaces all six kinds of secrets in one message", () => {
    const message = `Bearer t0k at https://x.io/a with sk-abc ${JWT} /Users/ann/f.mp4 data:image/png;base64,xx`;
    expect(redactText(message, LIMIT)).toBe(
      "Bearer [REDACTED] at [URL] with [REDACTED_KEY] [REDACTED_TOKEN] [LOCAL_PATH] [DATA_URL]",
    );
  });

  it("turns any value into text and cuts it in UTF-16 code units", () => {
    expect(redactText(undefined, 10)).toBe("");
    expect(redactText(null, 10)).toBe("");
    expect(redactText(404, 10)).toBe("404");
    expect(redactText("😀abc", 3)).toBe("😀a");
    expect(redactText("x".repeat(50), 20)).toHaveLength(20);
  });
});
