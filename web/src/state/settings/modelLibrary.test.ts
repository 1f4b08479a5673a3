// The model library, the user's pools and the lookups that turn a feature into the model to call.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AiModelPool, AppSettings } from "../../bridge/settingsRecords";
import { FEATURES } from "./features";
import { featureBinding, featurePool, featureRecords } from "./pools";
import { normalizeServiceSettings } from "./services";
import { RELAY, profile, record, settingsWith } from "./testing/fixtures";

beforeEach(() => vi.stubEnv("VITE_RELAY_BASE_URL", RELAY));
afterEach(() => vi.unstubAllEnvs());

const pool = (featureId: string, modelIds: string[], defaultModelId = ""): AiModelPool => ({ featureId, modelIds, defaultModelId });
const poolOf = (settings: AppSettings, featureId: string) => settings.modelPools.find((p) => p.featureId === featureId)!;

// A custom setup: one service per category, the user's own records, and a pool so no built-in record joins.
function custom(fields: Record<string, unknown> = {}): AppSettings {
  return normalizeServiceSettings(
    settingsWith({
      providerMode: "custom",
      videoApiServices: [profile("vid", "seedance-video")],
      promptApiServices: [profile("chat", "auto-chat"), profile("plain", "openai-chat")],
      imageApiServices: [profile("img", "openai-image")],
      modelPools: [pool("video.generate", [])],
      ...fields,
    }),
  );
}

describe("normalizeModelLibrary", () => {
  it("keeps records of existing services in normal form and drops the rest", () => {
    const settings = custom({
      modelLibrary: [
        record("video", "gone", "v1"),
        record("text", " chat ", " m1 ", { id: " ", name: " ", pointsCost: -3, source: "imported", capabilities: ["chat", "chat"] }),
        record("image", "img", "m2", { protocol: "auto-image", protocolExplicit: true, pointsCost: 0.5 }),
        record("image", "img", "m3", { protocol: "gemini-image", protocolExplicit: true }),
        record("image", "img", "veveduda-image-g2-i2i"),
        { ...record("text", "chat", "m4"), category: "chat" },
      ],
    });
    const library = settings.modelLibrary.filter((r) => !r.id.endsWith(":seedance-2.0-standard-multi"));
    expect(library.map((r) => r.id)).toEqual([
      "text:chat:m1",
      "image:img:m2",
      "image:img:m3",
      "image:img:veveduda-image-g2-i2i",
      ...library.slice(4).map((r) => r.id),
    ]);
    expect(library[0]).toMatchObject({ name: "m1", pointsCost: 0, source: "manual", capabilities: ["chat"], serviceKind: "chat", protocol: "openai-chat" });
    expect(library[1]).toMatchObject({ protocol: "openai-image", protocolExplicit: false, pointsCost: 0.5, capabilities: ["image-generation", "image-edit"] });
    expect(library[2]).toMatchObject({ protocol: "gemini-image", protocolExplicit: true });
    expect(library[3].capabilities).toEqual(["image-edit"]);
  });

  it("fills an empty setup with the built-in records and gives every feature all its eligible records", () => {
    const settings = normalizeServiceSettings(settingsWith({ modelLibrary: [], modelPools: [] }));
    expect(settings.modelLibrary.map((r) => r.modelId)).toContain("gpt-4o-transcribe");
    expect(settings.modelPools.map((p) => p.featureId)).toEqual(FEATURES.map((f) => f.id));
    expect(poolOf(settings, "video.generate")).toEqual({
      featureId: "video.generate",
      modelIds: [
        "video:seedance-video-default:seedance-2.0-standard-multi",
        "video:seedance-video-default:seedance-2.0-fast-multi",
        "video:seedance-video-default:seedance-2.0-mini-multi",
      ],
      defaultModelId: "video:seedance-video-default:seedance-2.0-standard-multi",
    });
    expect(poolOf(settings, "text.reverse.video.speech").defaultModelId).toBe("text:seedance-chat-default:whisper-1");
    // A model that only generates is offered for generation, not for editing.
    const t2i = "image:seedance-image-default:veveduda-image-g2-t2i";
    expect(poolOf(settings, "image.generate").modelIds).toContain(t2i);
    expect(poolOf(settings, "image.edit").modelIds).not.toContain(t2i);
  });

  it("restricts user pools to their candidates and repairs their defaults", () => {
    const library = [record("image", "img", "a"), record("image", "img", "b"), record("image", "velmora-default-image", "m")];
    const settings = custom({
      imageApiServices: [profile("img", "openai-image"), profile("velmora-default-image", "auto-image")],
      modelLibrary: library,
      modelPools: [
        pool("image.generate", ["image:img:b", "gone", "image:img:b", "image:velmora-default-image:m"], "gone"),
        pool("image.edit", ["gone"], "gone"),
        pool("image.process", ["image:img:a"], "image:img:a"),
        pool("not.a.feature", ["image:img:a"]),
      ],
    });
    expect(poolOf(settings, "image.generate")).toEqual(pool("image.generate", ["image:img:b"], "image:img:b"));
    expect(poolOf(settings, "image.edit")).toEqual(pool("image.edit", [], ""));
    expect(poolOf(settings, "image.expand")).toEqual(pool("image.expand", ["image:img:a"], "image:img:a"));
    expect(settings.modelPools.some((p) => p.featureId === "not.a.feature")).toBe(false);
    expect(settings.imageAiModel).toBe("b");
  });

  it("turns a settings model key into a record on the active service when no pool exists for it", () => {
    const settings = normalizeServiceSettings(
      settingsWith({
        modelPools: [pool("video.generate", [])],
        promptApiServices: [profile("chat", "auto-chat")],
        videoReverseSpeechModel: "my-whisper",
        openAiModel: "claude-4",
      }),
    );
    expect(settings.modelLibrary.find((r) => r.id === "text:chat:my-whisper")).toMatchObject({
      capabilities: ["speech-to-text"],
      source: "manual",
      protocol: "openai-chat",
    });
    expect(settings.modelLibrary.find((r) => r.id === "text:chat:claude-4")).toMatchObject({
      capabilities: ["chat", "vision"],
      protocol: "anthropic-messages",
    });
    expect(poolOf(settings, "text.optimize.video").defaultModelId).toBe("text:chat:claude-4");
    // The user's own (empty) video pool empties its key.
    expect(settings.videoAiModel).toBe("");
  });

  it("takes the settings model keys from the managed pools in the default mode", () => {
    const settings = normalizeServiceSettings(
      settingsWith({
        providerMode: "default",
        videoApiServices: [profile("velmora-default-video", "auto-video")],
        modelLibrary: [record("video", "velmora-default-video", "managed-v", { capabilities: ["video-generation"] })],
        defaultProviderModelPools: [pool("video.generate", ["video:velmora-default-video:managed-v"], "video:velmora-default-video:managed-v")],
      }),
    );
    expect(settings.videoAiModel).toBe("managed-v");
    expect(settings.openAiModel).toBe("");
  });
});

describe("feature lookups", () => {
  const managedSetup = () =>
    normalizeServiceSettings(
      settingsWith({
        providerMode: "default",
        videoApiServices: [profile("vid", "seedance-video"), profile("velmora-default-video", "auto-video", { baseUrl: "https://platform.example" })],
        modelLibrary: [
          record("video", "vid", "own", { capabilities: ["video-generation"] }),
          record("video", "velmora-default-video", "veo-3", { capabilities: ["video-generation"], pointsCost: 12 }),
          record("video", "velmora-default-video", "fast", { capabilities: ["video-generation"] }),
        ],
        modelPools: [pool("video.generate", ["video:vid:own"], "video:vid:own")],
        defaultProviderModelPools: [
          pool("video.generate", ["video:velmora-default-video:fast", "video:velmora-default-video:veo-3"], "video:velmora-default-video:veo-3"),
        ],
      }),
    );

  it("offer the managed pool's default as one record named 默认 in the default mode", () => {
    const settings = managedSetup();
    expect(featurePool(settings, "video.generate").defaultModelId).toBe("video:velmora-default-video:veo-3");
    const records = featureRecords(settings, "video.generate");
    expect(records).toHaveLength(1);
    expect(records[0]).toMatchObject({ id: "video:velmora-default-video:veo-3::feature::video.generate", name: "默认" });
    expect(featureBinding(settings, "video.generate", "video:vid:own")).toEqual({
      recordId: "video:velmora-default-video:veo-3::feature::video.generate",
      modelId: "veo-3",
      name: "默认",
      serviceKind: "video",
      serviceId: "velmora-default-video",
      baseUrl: "https://platform.example",
      protocol: "gemini-veo",
      keyConfigured: true,
      pointsCost: 12,
    });
  });

  it("offer the user's own records in the custom mode and refuse a record outside the pool", () => {
    const settings = { ...managedSetup(), providerMode: "custom" };
    expect(featureRecords(settings, "video.generate").map((r) => r.id)).toEqual(["video:vid:own"]);
    expect(featureBinding(settings, "video.generate", "video:vid:own")).toMatchObject({ serviceId: "vid", keyConfigured: false });
    expect(featureBinding(settings, "video.generate", "video:velmora-default-video:fast")).toBeNull();
  });

  it("call a record without a protocol of its own by what its service's protocol gives", () => {
    const settings = custom({
      modelLibrary: [
        record("text", "chat", "claude-sonnet-4", { capabilities: ["chat"] }),
        record("text", "plain", "claude-sonnet-4", { capabilities: ["chat"] }),
      ],
      modelPools: [pool("text.optimize.video", ["text:chat:claude-sonnet-4", "text:plain:claude-sonnet-4"])],
    });
    expect(featureBinding(settings, "text.optimize.video", "text:chat:claude-sonnet-4")?.protocol).toBe("anthropic-messages");
    expect(featureBinding(settings, "text.optimize.video", "text:plain:claude-sonnet-4")?.protocol).toBe("openai-chat");
  });
});
