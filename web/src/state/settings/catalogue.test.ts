// The managed channel's catalogue merged into the settings.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AppSettings } from "../../bridge/settingsRecords";
import { EMPTY_CATALOGUE, mergeManagedCatalogue, type ManagedCatalogue } from "./catalogue";
import { FEATURES } from "./features";
import { normalizeSettings } from "./normalize";
import { RELAY, profile, record } from "./testing/fixtures";

beforeEach(() => vi.stubEnv("VITE_RELAY_BASE_URL", RELAY));
afterEach(() => vi.unstubAllEnvs());

const PLATFORM = "https://platform.example";
const ids = (list: { id: string }[]) => list.map((entry) => entry.id);
const managedPool = (settings: AppSettings, featureId: string) =>
  settings.defaultProviderModelPools!.find((pool) => pool.featureId === featureId)!;

// Settings as a user who set up their own video service has them after the first start.
function userSettings(fields: Partial<AppSettings> = {}): AppSettings {
  return normalizeSettings({
    videoApiServices: [profile("vid", "seedance-video")],
    activeVideoApiServiceId: "vid",
    modelLibrary: [record("video", "vid", "own", { capabilities: ["video-generation"] })],
    ...fields,
  });
}

const catalogue: ManagedCatalogue = {
  version: "7",
  models: [
    { serviceId: "velmora-default-video", modelId: "veo-3", category: "video", pointsCost: 12 },
    { serviceId: "velmora-default-video", modelId: "fast", category: "video", id: "v-fast", name: " 快速 " },
    { serviceId: "velmora-default-text", modelId: "elsewhere", category: "video" },
    { serviceId: "velmora-default-image", modelId: "nano-banana", category: "image", protocol: "auto-image" },
    { serviceId: "velmora-default-text", modelId: "", category: "text" },
  ],
  modelPools: [
    { featureId: "video.generate", modelIds: ["v-fast", "unknown", "v-fast", "video:velmora-default-video:veo-3"], defaultModelId: "unknown" },
  ],
};

describe("mergeManagedCatalogue", () => {
  it("with the empty catalogue keeps the managed services but no managed records and empty managed pools", () => {
    const before = mergeManagedCatalogue(userSettings(), catalogue, PLATFORM);
    const merged = mergeManagedCatalogue(before, EMPTY_CATALOGUE, PLATFORM);
    expect(ids(merged.videoApiServices)).toEqual(["vid", "seedance-video-default", "velmora-default-video"]);
    expect(ids(merged.promptApiServices).at(-1)).toBe("velmora-default-text");
    expect(merged.imageApiServices.at(-1)).toEqual({
      id: "velmora-default-image",
      name: "默认",
      baseUrl: PLATFORM,
      protocol: "auto-image",
      builtin: true,
      keyConfigured: true,
    });
    expect(merged.modelLibrary.some((r) => r.serviceId.startsWith("velmora-default-"))).toBe(false);
    expect(merged.defaultProviderModelPools!.map((p) => p.featureId)).toEqual(FEATURES.map((f) => f.id));
    expect(merged.defaultProviderModelPools!.every((p) => p.modelIds.length === 0 && p.defaultModelId === "")).toBe(true);
  });

  it("takes the catalogue's records of the managed services and restricts its pools to them", () => {
    const merged = mergeManagedCatalogue(userSettings(), catalogue, PLATFORM + "/");
    const managed = merged.modelLibrary.filter((r) => r.serviceId.startsWith("velmora-default-"));
    expect(ids(managed)).toEqual(["video:velmora-default-video:veo-3", "v-fast", "image:velmora-default-image:nano-banana"]);
    expect(managed[0]).toMatchObject({ source: "builtin", protocol: "gemini-veo", pointsCost: 12, name: "veo-3" });
    expect(managed[1]).toMatchObject({ name: "快速", capabilities: ["video-generation"] });
    expect(managed[2]).toMatchObject({ protocol: "openai-image", capabilities: ["image-generation", "image-edit"] });
    expect(managedPool(merged, "video.generate")).toEqual({
      featureId: "video.generate",
      modelIds: ["v-fast", "video:velmora-default-video:veo-3"],
      defaultModelId: "v-fast",
    });
    expect(managedPool(merged, "image.generate").modelIds).toEqual([]);
    // The managed channel never enters the user's own pools.
    expect(merged.modelPools.find((p) => p.featureId === "video.generate")!.modelIds).not.toContain("v-fast");
    expect(merged.videoAiModel).toBe("fast");
  });

  it("without catalogue pools keeps the earlier managed choice where it still exists", () => {
    const { modelPools: _ignored, ...withoutPools } = catalogue;
    const first = mergeManagedCatalogue(userSettings(), withoutPools, PLATFORM);
    expect(managedPool(first, "video.generate").defaultModelId).toBe("video:velmora-default-video:veo-3");
    const chosen = {
      ...first,
      defaultProviderModelPools: first.defaultProviderModelPools!.map((pool) =>
        pool.featureId === "video.generate" ? { ...pool, modelIds: ["v-fast", "gone"], defaultModelId: "gone" } : pool,
      ),
    };
    expect(managedPool(mergeManagedCatalogue(chosen, withoutPools, PLATFORM), "video.generate")).toEqual({
      featureId: "video.generate",
      modelIds: ["v-fast"],
      defaultModelId: "v-fast",
    });
  });

  it("keeps a custom active service in the custom mode and points every other mode at the managed one", () => {
    const custom = mergeManagedCatalogue(userSettings({ providerMode: "custom" }), EMPTY_CATALOGUE, PLATFORM);
    expect(custom.activeVideoApiServiceId).toBe("vid");
    expect(custom.activePromptApiServiceId).toBe("seedance-chat-default");
    const managed = mergeManagedCatalogue(userSettings(), EMPTY_CATALOGUE, PLATFORM);
    expect(managed.activeVideoApiServiceId).toBe("velmora-default-video");
    expect(managed.apiBaseUrl).toBe(PLATFORM);
  });

  it("keeps the address each managed service was first saved with; one added later takes the given address", () => {
    const first = mergeManagedCatalogue(userSettings(), catalogue, PLATFORM);
    const withoutManagedImage = { ...first, imageApiServices: first.imageApiServices.filter((p) => !p.id.startsWith("velmora-")) };
    const again = mergeManagedCatalogue(withoutManagedImage, catalogue, "https://moved.example/");
    const managedAddress = (list: { id: string; baseUrl: string }[]) => list.find((p) => p.id.startsWith("velmora-default-"))?.baseUrl;
    expect([again.videoApiServices, again.promptApiServices, again.imageApiServices].map(managedAddress)).toEqual([
      PLATFORM,
      PLATFORM,
      "https://moved.example",
    ]);
  });

  it("runs its one-time upgrades only once: empty lists stay empty, and pools emptied later stay empty", () => {
    const emptyVideo = userSettings({ videoApiServices: [], modelLibrary: [] });
    const merged = mergeManagedCatalogue(emptyVideo, EMPTY_CATALOGUE, PLATFORM);
    expect(ids(merged.videoApiServices)).toEqual(["velmora-default-video"]);
    expect(merged.providerChannelsMigrated && merged.providerModelLibraryMigrated).toBe(true);

    const emptiedPools = {
      ...merged,
      modelPools: merged.modelPools.map((pool) => ({ ...pool, modelIds: [], defaultModelId: "" })),
    };
    const again = mergeManagedCatalogue(emptiedPools, EMPTY_CATALOGUE, PLATFORM);
    expect(again.modelPools.every((pool) => pool.modelIds.length === 0)).toBe(true);
  });

  it("fills the pools left empty by older settings from the built-in services on its first run", () => {
    const older = userSettings({
      promptApiServices: [profile("seedance-chat-default", "seedance-chat")],
      modelPools: [{ featureId: "text.reverse.video.speech", modelIds: [], defaultModelId: "" }],
    });
    const merged = mergeManagedCatalogue({ ...older, providerModelLibraryMigrated: false }, EMPTY_CATALOGUE, PLATFORM);
    const speech = merged.modelPools.find((pool) => pool.featureId === "text.reverse.video.speech")!;
    expect(speech.defaultModelId).toBe("text:seedance-chat-default:whisper-1");
    expect(speech.modelIds).toHaveLength(3);
  });
});
