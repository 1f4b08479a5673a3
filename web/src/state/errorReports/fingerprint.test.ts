import { describe, expect, it } from "vitest";
import { errorFingerprint, fingerprintOf } from "./fingerprint";

describe("error fingerprint", () => {
  it("is two FNV-1a hashes as 16 lower-case hex digits", () => {
    expect(fingerprintOf("abc")).toBe("1a47e90b997b3013");
    expect(fingerprintOf("")).toMatch(/^[0-9a-f]{16}$/);
  });

  it("reads only the first three lines of the stack", () => {
    const head = "Error: x\n at a\n at b";
    expect(errorFingerprint("window.error", "x", head + "\n at c")).toBe(errorFingerprint("window.error", "x", head + "\n at d"));
    expect(errorFingerprint("window.error", "x", head)).not.toBe(errorFingerprint("unhandledrejection", "x", head));
    expect(errorFingerprint("s", "m", undefined)).toBe(fingerprintOf("s\nm\n"));
  });
});
