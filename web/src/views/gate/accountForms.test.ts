import { describe, expect, it } from "vitest";
import { codeDigits, looksLikeEmail, registrationNameValid } from "./accountForms";

describe("account form checks", () => {
  it.each([
    ["a@b.co", true],
    ["  name.surname@mail.example.com ", true],
    ["a@b", false],
    ["a b@c.d", false],
    ["@b.c", false],
    ["a@.c", false],
    ["a@b.", false],
    ["", false],
  ])("%j looks like an address: %s", (text, expected) => {
    expect(looksLikeEmail(text)).toBe(expected);
  });

  it("keeps only digits, at most six", () => {
    expect(codeDigits("12a3 4")).toBe("1234");
    expect(codeDigits("1234567")).toBe("123456");
    expect(codeDigits("abc")).toBe("");
  });

  it("counts a new user name in characters", () => {
    expect(registrationNameValid("张小明")).toBe(true);
    expect(registrationNameValid("ab")).toBe(false);
    expect(registrationNameValid("abcdefg")).toBe(false);
    expect(registrationNameValid(" abc ")).toBe(true);
    expect(registrationNameValid("😀😀😀")).toBe(true);
  });
});
