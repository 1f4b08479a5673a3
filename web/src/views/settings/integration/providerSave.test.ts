// Saving a provider's services with their keys: the order of the stages, the refusals, and the stops when the
// signed-in user changes on the way.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AppSettings } from "../../../bridge/settingsRecords";
import { normalizeSettings } from "../../../state/settings/normalize";
import { profile, record } from "../../../state/settings/testing/fixtures";
import { createSettingsPageStore } from "../draft/pageState";
import { fakePageDeps } from "../testing/pageDeps";
import { PendingKeyCleanup } from "./pendingCleanup";
import { CLEANUP_STOPPED, KEY_SAVE_STOPPED, saveProviderServices, type ProviderServicesChange } from "./providerSave";

beforeEach(() => vi.stubEnv("VITE_RELAY_BASE_URL", "https://relay.example"));
afterEach(() => vi.unstubAllEnvs());

const MANAGED = profile("velmora-default-video", "auto-video", { name: "默认", builtin: true, keyConfigured: true });

function saved(): AppSettings {
  return normalizeSettings({
    providerMode: "custom",
    videoApiServices: [MANAGED, profile("v1", "seedance-video", { keyConfigured: true })],
    activeVideoApiServiceId: "v1",
    imageApiServices: [profile("img", "openai-image")],
    modelLibrary: [
      record("video", "v1", "seed-a", { capabilities: ["video-generation"] }),
      record("image", "img", "gpt-image-1", { capabilities: ["image-generation", "image-edit"] }),
    ],
  });
}

function setup(settings = saved()) {
  const store = createSettingsPageStore(settings);
  const deps = fakePageDeps(settings);
  const cleanup = new PendingKeyCleanup(deps.storage, "u1");
  const run = (change: Partial<ProviderServicesChange>) =>
    saveProviderServices(store, deps, cleanup, {
      kind: "video",
      profiles: store.get().draft.videoApiServices,
      activeId: "v1",
      keys: {},
      removedIds: [],
      ...change,
    });
  return { store, deps, cleanup, run };
}

const added = profile("v2", "auto-video", { name: "新供应商", baseUrl: "https://new.example/v1/" });

describe("saveProviderServices", () => {
  it("saves the settings first, then the typed key, and makes the profile the active service", async () => {
    const { store, deps, run } = setup();
    const ok = await run({ profiles: [...store.get().draft.videoApiServices, added], activeId: "v2", keys: { v2: "sk-new" } });
    expect(ok).toBe(true);
    expect(deps.log).toEqual(["save:silent", "key:v2=sk-new"]);
    const { saved: stored, draft } = store.get();
    expect(stored.activeVideoApiServiceId).toBe("v2");
    expect(stored.apiBaseUrl).toBe("https://new.example/v1");
    expect(stored.videoApiServices.find((p) => p.id === "v2")!.keyConfigured).toBe(true);
    expect(draft.videoApiServices).toEqual(stored.videoApiServices);
    expect(deps.notices.at(-1)).toEqual({ tone: "success", title: "服务配置已保存", message: "“新供应商”及独立 API Key 已安全保存。" });
  });

  it("leaves the success notice to the connection test that follows, but still tells a failure", async () => {
    const { store, deps, run } = setup();
    const ok = await run({ profiles: [...store.get().draft.videoApiServices, added], activeId: "v2", keys: { v2: "sk-new" }, successNotice: "later" });
    expect(ok).toBe(true);
    expect(store.get().saved.activeVideoApiServiceId).toBe("v2");
    expect(deps.notices).toEqual([]);
    deps.during.key = () => {
      throw new Error("钥匙串不可用");
    };
    expect(await run({ profiles: store.get().draft.videoApiServices, activeId: "v2", keys: { v2: "sk-other" }, successNotice: "later" })).toBe(false);
    expect(deps.notices.at(-1)).toMatchObject({ title: "服务配置已保存，密钥保存失败" });
  });

  it("keeps the user's other unsaved edits in the draft", async () => {
    const { store, run } = setup();
    store.set((s) => ({ draft: { ...s.draft, theme: "dark" } }));
    await run({ profiles: [...store.get().draft.videoApiServices, added], activeId: "v2" });
    expect(store.get().draft.theme).toBe("dark");
    expect(store.get().saved.theme).not.toBe("dark");
  });

  it.each<[string, Partial<ProviderServicesChange>, string]>([
    ["a changed managed service", { profiles: [{ ...MANAGED, name: "改名" }, profile("v1", "seedance-video")] }, "默认渠道不可修改"],
    ["a removed managed service", { profiles: [profile("v1", "seedance-video")] }, "默认渠道不可修改"],
    ["a key for a managed service", { keys: { "velmora-default-video": "sk" } }, "默认渠道不可修改"],
    ["an address of another scheme", { profiles: [MANAGED, profile("v1", "seedance-video", { baseUrl: "ftp://host" })] }, "服务配置不完整"],
    ["a protocol of another kind", { profiles: [MANAGED, profile("v1", "openai-image")] }, "服务配置不完整"],
    ["a repeated id", { profiles: [MANAGED, profile("v1", "seedance-video"), profile(" v1 ", "gemini-veo")] }, "服务配置不完整"],
    ["an active id outside the list", { activeId: "elsewhere" }, "请选择当前服务"],
  ])("refuses %s before saving anything", async (_, change, title) => {
    const { deps, run } = setup();
    expect(await run(change)).toBe(false);
    expect(deps.notices.map((n) => n.title)).toEqual([title]);
    expect(deps.log).toEqual([]);
  });

  it("puts the draft back when the settings save fails", async () => {
    const { store, deps, run } = setup();
    const before = store.get().draft;
    deps.failNext.save = "磁盘已满";
    expect(await run({ profiles: [...before.videoApiServices, added], activeId: "v2", keys: { v2: "sk" } })).toBe(false);
    expect(store.get().draft).toBe(before);
    expect(deps.log).toEqual(["save:silent"]);
    expect(deps.notices.at(-1)).toEqual({ tone: "error", title: "服务配置保存失败", message: "磁盘已满" });
  });

  it("removes the services' records and pool entries, then clears their keys through the pending list", async () => {
    const settings = saved();
    const { store, deps, cleanup, run } = setup(settings);
    const ok = await run({ profiles: [MANAGED], activeId: "velmora-default-video", removedIds: ["v1"] });
    expect(ok).toBe(true);
    expect(deps.log).toEqual(["save:silent", "clear:v1"]);
    const stored = store.get().saved;
    expect(stored.modelLibrary.some((r) => r.serviceId === "v1")).toBe(false);
    expect(stored.modelLibrary.map((r) => r.id)).toContain("image:img:gpt-image-1");
    expect(stored.modelPools.find((p) => p.featureId === "video.generate")).toMatchObject({ modelIds: [], defaultModelId: "" });
    expect(cleanup.ids).toEqual([]);
  });

  it("keeps the removed ids pending with the error when the key clean-up fails", async () => {
    const { deps, cleanup, run } = setup();
    deps.failNext.clear = "钥匙串不可用";
    expect(await run({ profiles: [MANAGED], activeId: "velmora-default-video", removedIds: ["v1"] })).toBe(false);
    expect(cleanup.ids).toEqual(["v1"]);
    expect(cleanup.store.get().lastError).toBe("钥匙串不可用");
    expect(deps.notices.at(-1)!.title).toBe("服务已删除，密钥清理未完成");
  });

  it("stops the key clean-up when another user signed in meanwhile", async () => {
    const settings = normalizeSettings({
      ...saved(),
      videoApiServices: [MANAGED, profile("v1", "seedance-video"), profile("v3", "seedance-video")],
    });
    const { deps, cleanup, run } = setup(settings);
    deps.during.clear = () => (deps.user.id = "u2");
    const ok = await run({ profiles: [MANAGED], activeId: "velmora-default-video", removedIds: ["v1", "v3"] });
    expect(ok).toBe(false);
    expect(deps.log).toEqual(["save:silent", "clear:v1"]);
    expect(cleanup.ids).toEqual(["v3"]);
    expect(deps.notices.at(-1)!.message.startsWith(CLEANUP_STOPPED)).toBe(true);
  });

  it("stops saving keys when another user signed in after the settings were saved", async () => {
    const { store, deps, run } = setup();
    deps.during.save = () => (deps.user.id = "u2");
    const profiles = [...store.get().draft.videoApiServices, added];
    expect(await run({ profiles, activeId: "v2", keys: { v2: "sk" } })).toBe(false);
    expect(deps.log).toEqual(["save:silent"]);
    expect(deps.notices.at(-1)).toMatchObject({ title: "服务配置已保存，密钥保存失败" });
    expect(deps.notices.at(-1)!.message.startsWith(KEY_SAVE_STOPPED)).toBe(true);
  });

  it("after removing one of two providers names no service the user never chose", async () => {
    const settings = normalizeSettings({ ...saved(), imageApiServices: [profile("img", "openai-image"), profile("img2", "openai-image", { name: "乙" })] });
    const { deps, cleanup } = setup(settings);
    const store = createSettingsPageStore(settings);
    const remaining = store.get().draft.imageApiServices.filter((entry) => entry.id === "img2");
    expect(await saveProviderServices(store, deps, cleanup, { kind: "image", profiles: remaining, activeId: "img2", keys: {}, removedIds: ["img"] })).toBe(true);
    expect(store.get().saved.imageApiServices.map((entry) => entry.id)).toEqual(["img2"]);
    expect(deps.notices.at(-1)).toEqual({ tone: "success", title: "服务配置已保存", message: "供应商已删除。" });
  });

  it("says the provider is gone when the list ends up empty", async () => {
    const settings = normalizeSettings({ ...saved(), imageApiServices: [profile("img", "openai-image")] });
    const { deps, cleanup } = setup(settings);
    const store = createSettingsPageStore(settings);
    const ok = await saveProviderServices(store, deps, cleanup, {
      kind: "image",
      profiles: [],
      activeId: "",
      keys: {},
      removedIds: ["img"],
    });
    expect(ok).toBe(true);
    expect(store.get().saved.activeImageApiServiceId).toBe("");
    expect(deps.notices.at(-1)!.message).toBe("供应商已删除。");
  });
});
