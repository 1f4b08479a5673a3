import { describe, expect, it } from "vitest";
import { changeChoice, formForTab, withLogin, type RememberChoice, type RememberChoices } from "./rememberedLogin";

const both: RememberChoices = { remember: true, rememberPassword: true };
const nameOnly: RememberChoices = { remember: true, rememberPassword: false };
const neither: RememberChoices = { remember: false, rememberPassword: false };

describe("the remember choices", () => {
  it.each<[RememberChoices, RememberChoice, boolean, RememberChoices, boolean]>([
    // from, choice, ticked, to, kept login forgotten
    [neither, "rememberPassword", true, both, false],
    [nameOnly, "rememberPassword", true, both, false],
    [both, "rememberPassword", false, nameOnly, true],
    [nameOnly, "rememberPassword", false, nameOnly, true],
    [both, "remember", false, neither, true],
    [nameOnly, "remember", false, neither, true],
    [neither, "remember", true, nameOnly, false],
  ])("%o: %s set to %s gives %o, forgetting the kept login: %s", (from, choice, checked, to, forget) => {
    expect(changeChoice(from, choice, checked)).toEqual({ choices: to, forgetKeptLogin: forget });
  });
});

describe("the kept login in the form", () => {
  const form = { username: "typed", email: "a@example.com", code: "123456", password: "typed-secret" };
  const kept = { username: "alice", password: "secret-123" };

  it("fills name and password and leaves the other fields", () => {
    expect(withLogin(form, kept)).toEqual({ ...form, username: "alice", password: "secret-123" });
  });

  it.each([
    [true, kept, { ...form, username: "alice", password: "secret-123" }],
    [true, null, { ...form, password: "" }],
    [false, kept, { ...form, password: "" }],
  ])("on the sign-in tab: %s, with a kept login %o, gives %o", (signIn, login, expected) => {
    expect(formForTab(form, signIn, login)).toEqual(expected);
  });
});
