import { describe, expect, it } from "vitest";
import { profile, settingsWith } from "../../state/settings/testing/fixtures";
import { NO_VIDEO_SERVICE, dismissOnboarding, onboardingDismissed, onboardingKey, planOnboarding } from "./onboarding";

describe("the onboarding", () => {
  it("is dismissed once per user", () => {
    localStorage.clear();
    dismissOnboarding(localStorage, "u1");
    expect(localStorage.getItem("vl-onboarding-dismissed:u1")).toBe("true");
    expect(onboardingDismissed(localStorage, "u1")).toBe(true);
    expect(onboardingDismissed(localStorage, "u2")).toBe(false);
    expect(onboardingKey("")).toBe("vl-onboarding-dismissed");
  });

  it("saves the typed folder, else the settings' one, and nothing without either", () => {
    const settings = settingsWith({ outputDirectory: "  /home/u/Videos/Velmora AI " });
    const typed = planOnboarding(settings, "  /data/works ", "");
    expect(typed).toMatchObject({ kind: "save", key: null });
    expect(typed.kind === "save" && typed.settings.outputDirectory).toBe("/data/works");
    const fallback = planOnboarding(settings, "   ", "");
    expect(fallback.kind === "save" && fallback.settings.outputDirectory).toBe("/home/u/Videos/Velmora AI");
    expect(planOnboarding({ ...settings, outputDirectory: "" }, " ", "sk-1")).toEqual({ kind: "needFolder" });
  });

  it("stores a typed key for the active video service, and refuses one without such a service", () => {
    const settings = settingsWith({ videoApiServices: [profile("own-video", "seedance-video")], activeVideoApiServiceId: "own-video" });
    const plan = planOnboarding(settings, "/w", "  sk-123  ");
    expect(plan.kind === "save" && plan.key).toEqual({ serviceId: "own-video", value: "sk-123" });
    expect(() =>
      planOnboarding({ ...settings, videoApiServices: [], activeVideoApiServiceId: "gone" }, "/w", "sk-1"),
    ).toThrow(NO_VIDEO_SERVICE);
  });

  it("stores a key typed while the managed channel is active for the user's own default video service", () => {
    const settings = settingsWith({
      providerMode: "default",
      videoApiServices: [profile("velmora-default-video", "auto-video"), profile("seedance-video-default", "seedance-video")],
      activeVideoApiServiceId: "velmora-default-video",
    });
    const plan = planOnboarding(settings, "/w", "sk-1");
    expect(plan.kind === "save" && plan.key?.serviceId).toBe("seedance-video-default");
    const onlyManaged = { ...settings, videoApiServices: [profile("velmora-default-video", "auto-video")] };
    expect(() => planOnboarding(onlyManaged, "/w", "sk-1")).toThrow(NO_VIDEO_SERVICE);
  });
});
