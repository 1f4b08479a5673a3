// The service lists in the page's normal form and the keys derived from them.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { hasServiceKey } from "./lookup";
import { applyKeyStatuses, normalizeServiceSettings } from "./services";
import { RELAY, profile, settingsWith } from "./testing/fixtures";

beforeEach(() => vi.stubEnv("VITE_RELAY_BASE_URL", RELAY));
afterEach(() => vi.unstubAllEnvs());

describe("normalizeServiceSettings", () => {
  it("trims profiles and drops blanks, repeats and protocols of another category, keeping at most 20", () => {
    const many = Array.from({ length: 25 }, (_, i) => profile(`v${i}`, "seedance-video"));
    const settings = normalizeServiceSettings(
      settingsWith({
        videoApiServices: [
          profile(" first ", " gemini-veo ", { name: " 名字 ", baseUrl: " https://a.example/v1/// " }),
          profile("first", "seedance-video"),
          profile("image-protocol", "openai-image"),
          profile("no-name", "seedance-video", { name: " " }),
          profile("no-url", "seedance-video", { baseUrl: "" }),
          ...many,
        ],
        activeVideoApiServiceId: "missing",
      }),
    );
    const list = settings.videoApiServices;
    expect(list).toHaveLength(20);
    expect(list[0]).toEqual({ id: "first", name: "名字", baseUrl: "https://a.example/v1", protocol: "gemini-veo", builtin: false, keyConfigured: false });
    expect(list.map((p) => p.id)).not.toContain("image-protocol");
    expect(list.at(-1)!.id).toBe("v18");
    expect(settings.activeVideoApiServiceId).toBe("first");
    expect(settings.apiBaseUrl).toBe("https://a.example/v1");
  });

  it("builds the built-in profile from the legacy base URL only when the list is missing altogether", () => {
    const missing = normalizeServiceSettings(
      { ...settingsWith({ apiBaseUrl: " https://legacy.example/// " }), videoApiServices: undefined as never },
    );
    expect(missing.videoApiServices).toMatchObject([{ id: "seedance-video-default", baseUrl: "https://legacy.example", builtin: true }]);

    const empty = normalizeServiceSettings(settingsWith({ videoApiServices: [], activeVideoApiServiceId: "x" }));
    expect(empty.videoApiServices).toEqual([]);
    expect(empty.activeVideoApiServiceId).toBe("");
    expect(empty.apiBaseUrl).toBe("");
    expect(empty.seedanceKeyConfigured).toBe(false);
  });

  it("marks keys: managed services always, others by their own flag, else by the legacy flags", () => {
    const settings = normalizeServiceSettings(
      settingsWith({
        openAiKeyConfigured: true,
        promptApiServices: [
          profile("velmora-default-text", "auto-chat", { keyConfigured: false }),
          profile("own-false", "openai-chat", { keyConfigured: false }),
          { id: "no-flag", name: "n", baseUrl: "https://n.example", protocol: "openai-chat" },
        ],
        imageApiServices: [profile("img", "openai-image")],
      }),
    );
    expect(settings.promptApiServices.map((p) => p.keyConfigured)).toEqual([true, false, true]);
    expect(settings.openAiKeyConfigured).toBe(true);
    expect(settings.imageAiKeyConfigured).toBe(false);
    expect(hasServiceKey(settings, "velmora-default-text")).toBe(true);
    expect(hasServiceKey(settings, "own-false")).toBe(false);
    expect(hasServiceKey(settings, "unknown")).toBe(false);
  });

  it("falls back to the default models, the image model by the active image protocol", () => {
    const settings = normalizeServiceSettings(
      settingsWith({
        providerMode: "something",
        openAiModel: "  gpt-5  ",
        videoAiModel: " ",
        videoReverseVisualModel: "",
        videoReverseSpeechModel: "",
        imageAiModel: "",
        imageApiServices: [profile("img", "gemini-image")],
        imageReversePromptTemplate: " ",
        layerAiErasePromptTemplate: "  擦除  ",
      }),
    );
    expect(settings.providerMode).toBe("default");
    expect(settings.openAiModel).toBe("gpt-5");
    expect(settings.videoReverseVisualModel).toBe("gpt-5");
    expect(settings.videoReverseSpeechModel).toBe("whisper-1");
    expect(settings.videoAiModel).toBe("seedance-2.0-standard-multi");
    expect(settings.imageAiModel).toBe("gemini-2.5-flash-image");
    expect(settings.layerAiErasePromptTemplate).toBe("擦除");
    expect(settings.imageReversePromptTemplate.startsWith("把图片完整拆解为结构化信息")).toBe(true);
  });
});

describe("applyKeyStatuses", () => {
  it("sets the flags of the concerned services only, managed ones always on", () => {
    const settings = normalizeServiceSettings(
      settingsWith({
        videoApiServices: [profile("a", "seedance-video", { keyConfigured: true }), profile("b", "seedance-video", { keyConfigured: true })],
        promptApiServices: [profile("velmora-default-text", "auto-chat"), profile("c", "openai-chat")],
      }),
    );
    const after = applyKeyStatuses(settings, ["c"], ["a", "c", "velmora-default-text"]);
    expect(after.videoApiServices.map((p) => p.keyConfigured)).toEqual([false, true]);
    expect(after.promptApiServices.map((p) => p.keyConfigured)).toEqual([true, true]);
    expect(applyKeyStatuses(settings, []).seedanceKeyConfigured).toBe(false);
  });
});
