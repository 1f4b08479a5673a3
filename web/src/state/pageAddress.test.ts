import { describe, expect, it } from "vitest";
import { addressOfPage, pageInAddress, recoveredAfterCrash } from "./pageAddress";

describe("the page in the address", () => {
  it.each([
    ["#canvas", "canvas"],
    ["#editor", "editor"],
    ["settings", "settings"],
    ["", null],
    ["#", null],
    ["#nowhere", null],
    ["#canvas?x", null],
  ])("%j names %j", (hash, page) => expect(pageInAddress(hash)).toBe(page));

  it.each([
    ["?recovered", true],
    ["?a=1&recovered", true],
    ["", false],
    ["?recover", false],
  ])("%j is a recovery: %j", (search, recovered) => expect(recoveredAfterCrash(search)).toBe(recovered));

  it("writes the page without the recovery mark", () => {
    expect(addressOfPage("/", "canvas")).toBe("/#canvas");
    expect(pageInAddress(addressOfPage("/", "library").slice(1))).toBe("library");
  });
});
