import { describe, expect, it } from "vitest";
import { elapsedText } from "./elapsed";

describe("elapsed time on a running node", () => {
  it.each([
    [0, "0s"],
    [999, "0s"],
    [59_999, "59s"],
    [60_000, "1:00"],
    [65_000, "1:05"],
    [(9 * 60 + 9) * 1000, "9:09"],
    [(99 * 60 + 59) * 1000 + 999, "99:59"],
    [100 * 60 * 1000, "100m"],
    [(125 * 60 + 40) * 1000, "125m"],
    // A start a moment ahead of the page's clock, or no start at all.
    [-3_000, "0s"],
    [Number.NaN, "0s"],
  ])("%d ms reads %s", (milliseconds, text) => {
    expect(elapsedText(milliseconds)).toBe(text);
  });
});
