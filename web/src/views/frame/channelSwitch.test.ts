import { beforeEach, describe, expect, it } from "vitest";
import type { AppSettings } from "../../bridge/settingsRecords";
import { profile, settingsWith } from "../../state/settings/testing/fixtures";
import { planChannelSwitch, rememberChoice, rememberedChoice, selectionKey, type ProviderChoice } from "./channelSwitch";

const managed = {
  videoApiServices: [profile("velmora-default-video", "seedance-video")],
  promptApiServices: [profile("velmora-default-text", "openai-chat")],
  imageApiServices: [profile("velmora-default-image", "openai-image")],
};

function withOwn(): AppSettings {
  return settingsWith({
    providerMode: "custom",
    videoApiServices: [...managed.videoApiServices, profile("v1", "seedance-video"), profile("v2", "seedance-video", { keyConfigured: true })],
    promptApiServices: [...managed.promptApiServices, profile("t1", "openai-chat")],
    imageApiServices: [...managed.imageApiServices],
    activeVideoApiServiceId: "v1",
    activePromptApiServiceId: "t1",
    activeImageApiServiceId: "velmora-default-image",
  });
}

const NONE: ProviderChoice = { video: "", chat: "", image: "" };

beforeEach(() => localStorage.clear());

describe("the channel switch", () => {
  it("to default picks the managed services and remembers the custom choice; back to custom restores it", () => {
    const custom = withOwn();
    const toDefault = planChannelSwitch(custom, "default", NONE);
    if (toDefault.kind !== "switch") throw new Error(toDefault.kind);
    expect(toDefault.settings).toMatchObject({
      providerMode: "default",
      activeVideoApiServiceId: "velmora-default-video",
      activePromptApiServiceId: "velmora-default-text",
      activeImageApiServiceId: "velmora-default-image",
    });
    expect(toDefault.remember).toEqual({ video: "v1", chat: "t1", image: "velmora-default-image" });

    const back = planChannelSwitch(toDefault.settings, "custom", toDefault.remember);
    if (back.kind !== "switch") throw new Error(back.kind);
    // The image category has no own service: its managed one stays, the others come back as they were.
    expect(back.settings).toMatchObject({ providerMode: "custom", activeVideoApiServiceId: "v1", activePromptApiServiceId: "t1" });
    expect(back.settings.activeImageApiServiceId).toBe("velmora-default-image");
    expect(back.remember).toEqual({ video: "v1", chat: "t1", image: "velmora-default-image" });
  });

  it("to custom without a remembered choice prefers a service with a key, then the first own one", () => {
    const start = { ...withOwn(), providerMode: "default" } as AppSettings;
    const plan = planChannelSwitch(start, "custom", { video: "gone", chat: "velmora-default-text", image: "" });
    if (plan.kind !== "switch") throw new Error(plan.kind);
    expect(plan.settings.activeVideoApiServiceId).toBe("v2");
    expect(plan.settings.activePromptApiServiceId).toBe("t1");
  });

  it("with only managed services there is nothing to switch to", () => {
    const onlyManaged: AppSettings = {
      ...settingsWith({}),
      providerMode: "default",
      ...managed,
      activeVideoApiServiceId: "velmora-default-video",
      activePromptApiServiceId: "velmora-default-text",
      activeImageApiServiceId: "velmora-default-image",
    };
    expect(planChannelSwitch(onlyManaged, "custom", NONE)).toEqual({ kind: "noCustomService" });
    expect(planChannelSwitch(onlyManaged, "default", NONE)).toEqual({ kind: "none" });
  });

  it("keeps the choice per user under an encoded key, and reads unreadable text as none", () => {
    rememberChoice(localStorage, "u 1/é", { video: "a", chat: "b", image: "c" });
    expect(localStorage.getItem("vl-custom-provider-selection:u%201%2F%C3%A9")).toBe('{"video":"a","chat":"b","image":"c"}');
    expect(rememberedChoice(localStorage, "u 1/é")).toEqual({ video: "a", chat: "b", image: "c" });
    localStorage.setItem(selectionKey("u2"), "{not json");
    expect(rememberedChoice(localStorage, "u2")).toEqual(NONE);
  });
});
