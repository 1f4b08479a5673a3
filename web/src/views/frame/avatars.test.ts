import { describe, expect, it } from "vitest";
import { AVATAR_PRESETS, DEFAULT_AVATAR, avatarLook } from "./avatars";

describe("preset avatars", () => {
  it("are 30, from avatar-01 to avatar-30, the first the default", () => {
    expect(AVATAR_PRESETS).toHaveLength(30);
    expect(AVATAR_PRESETS[0]).toEqual({ id: "avatar-01", label: "晨光" });
    expect(AVATAR_PRESETS[29]).toEqual({ id: "avatar-30", label: "银河" });
    expect(DEFAULT_AVATAR).toBe("avatar-01");
  });

  it("draw an unknown id as the first preset, and compose faces from the index", () => {
    expect(avatarLook("avatar-99")).toEqual(avatarLook("avatar-01"));
    expect(avatarLook(undefined)).toEqual(avatarLook("avatar-01"));
    const third = avatarLook("avatar-03"); // index 2
    expect(third.glasses).toBe(true);
    expect(third.hairStyle).toBe(2);
    expect(third.spot).toEqual({ right: false, bottom: true });
    expect(avatarLook("avatar-09").glasses).toBe(true); // index 8: 8 mod 6 = 2
  });
});
