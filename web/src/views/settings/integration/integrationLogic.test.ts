// The integration tab's page logic: provider groups, the dialog's checks and tests, the key clean-up queue,
// the model library edits, the pools and the model pane's discovery.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, type FakeBridge } from "../../../bridge/testing/fakeBridge";
import type { AppSettings } from "../../../bridge/settingsRecords";
import { normalizeSettings } from "../../../state/settings/normalize";
import { profile, record } from "../../../state/settings/testing/fixtures";
import { fakePageDeps } from "../testing/pageDeps";
import { featureCandidates, pooledCandidates, shownDefault, withPoolRecordToggled } from "./allocation";
import {
  isSpeechModel,
  movedRecord,
  newRecord,
  withDiscoveredRecords,
  withManualRecord,
  withoutRecord,
} from "./modelLibraryEdits";
import { createModelPaneStore, dropStaleDiscovery, paneLibraryService, selectCategory, startPaneDiscovery } from "./modelPaneState";
import { PendingKeyCleanup, retryPendingCleanup } from "./pendingCleanup";
import { providerFormRefusal, providerRemovals, testProviderConnection, TEST_DISCARDED } from "./providerActions";
import {
  chipLabel,
  connectedSummary,
  groupStatusLine,
  profileDisplayName,
  providerGroups,
  withTestOutcome,
  type TestOutcomes,
} from "./providers";

let bridge: FakeBridge | undefined;
beforeEach(() => vi.stubEnv("VITE_RELAY_BASE_URL", "https://relay.example"));
afterEach(() => {
  vi.unstubAllEnvs();
  bridge?.remove();
  bridge = undefined;
});

const ids = (list: { id: string }[]) => list.map((entry) => entry.id);

// Services in the normal form; the library and pools exactly as given.
function custom(fields: Partial<AppSettings> = {}): AppSettings {
  const { modelLibrary = [], modelPools = [], ...rest } = fields;
  const services = normalizeSettings({
    providerMode: "custom",
    videoApiServices: [profile("velmora-default-video", "auto-video"), profile("va", "seedance-video", { baseUrl: "https://A.example/v1/", name: "甲 视频服务", keyConfigured: true })],
    activeVideoApiServiceId: "va",
    promptApiServices: [profile("ta", "openai-chat", { baseUrl: "https://a.example/v1", name: "甲 文字 API" })],
    imageApiServices: [
      profile("ia", "openai-image", { baseUrl: "https://a.example/v1", name: "甲 图像服务" }),
      profile("ib", "gemini-image", { baseUrl: "https://a.example/v1", name: "甲 Key 4" }),
    ],
    ...rest,
  });
  return { ...services, modelLibrary, modelPools };
}

describe("provider groups", () => {
  it("groups profiles whose addresses differ only in case or a trailing slash, and labels repeated kinds", () => {
    const settings = custom({ modelLibrary: [record("text", "ta", "gpt-4.1", { capabilities: ["chat"] })] });
    const [group, ...rest] = providerGroups(settings);
    expect(rest).toEqual([]);
    expect(group.name).toBe("甲");
    expect(group.entries.map((e) => [e.kind, e.profile.id])).toEqual([["video", "va"], ["chat", "ta"], ["image", "ia"], ["image", "ib"]]);
    expect(group.entries.map((e) => chipLabel(group, e))).toEqual(["视频", "文字", "图像 Key 1", "图像 Key 2"]);
    expect(groupStatusLine(group, settings.modelLibrary)).toBe("已连接 · 4 个 Key · 1 个模型");
    expect(connectedSummary([group])).toBe("1/1 个供应商已连接");
  });

  // The group "甲" has keys on "va" and "ib"; "ta" and "ia" have none.
  it.each<[string, [string, "passed" | "failed" | undefined][], string, string]>([
    ["no test yet", [], "已连接", "1/1"],
    ["one keyed profile failed, another keyed one untested", [["va", "failed"]], "已连接", "1/1"],
    ["every keyed profile failed", [["va", "failed"], ["ib", "failed"]], "连接失败", "0/1"],
    ["a keyless profile passing does not connect the group", [["va", "failed"], ["ib", "failed"], ["ta", "passed"]], "连接失败", "0/1"],
    ["a failure then a pass", [["va", "failed"], ["ib", "failed"], ["ib", "passed"]], "已连接", "1/1"],
    ["a failure forgotten after a save", [["va", "failed"], ["ib", "failed"], ["va", undefined]], "已连接", "1/1"],
  ])("a provider whose keyed profiles just failed their test is not connected: %s", (_, steps, state, summary) => {
    const settings = custom({
      imageApiServices: [
        profile("ia", "openai-image", { baseUrl: "https://a.example/v1", name: "甲 图像服务" }),
        profile("ib", "gemini-image", { baseUrl: "https://a.example/v1", name: "甲 Key 4", keyConfigured: true }),
      ],
    });
    const [group] = providerGroups(settings);
    let outcomes: TestOutcomes = new Map();
    for (const [id, outcome] of steps) outcomes = withTestOutcome(outcomes, id, outcome);
    expect(groupStatusLine(group, settings.modelLibrary, outcomes)).toBe(`${state} · 4 个 Key · 0 个模型`);
    expect(connectedSummary([group], outcomes)).toBe(`${summary} 个供应商已连接`);
  });

  // Two accounts of one relay: same address, each its own provider with its own name, keys and removal.
  const twoAtOneAddress = () =>
    custom({
      imageApiServices: [
        profile("ia", "openai-image", { baseUrl: "https://a.example/v1", name: "甲 图像服务" }),
        profile("ib", "openai-image", { baseUrl: "https://a.example/v1", name: "乙 图像服务", keyConfigured: true }),
      ],
    });

  it("keeps two providers at one address apart, each with its name", () => {
    const groups = providerGroups(twoAtOneAddress());
    expect(groups.map((group) => [group.name, group.entries.map((entry) => entry.profile.id)])).toEqual([
      ["甲", ["va", "ta", "ia"]],
      ["乙", ["ib"]],
    ]);
    expect(connectedSummary(groups)).toBe("2/2 个供应商已连接");
  });

  it("removing one of two providers at one address keeps the other", () => {
    const settings = twoAtOneAddress();
    const removals = providerRemovals(settings, settings.imageApiServices.find((entry) => entry.id === "ib")!);
    expect(removals.map((r) => [r.kind, ids(r.profiles), r.removedIds])).toEqual([["image", ["ia"], ["ib"]]]);
  });

  it.each([
    ["OpenAI 视频 API", "OpenAI"],
    ["视频服务", "视频服务"],
    ["渠道  图像服务", "渠道"],
    ["普通名字", "普通名字"],
  ])("shows %s as %s", (name, shown) => {
    expect(profileDisplayName(name)).toBe(shown);
  });

  it("removing a provider touches every kind holding its address and keeps the managed service", () => {
    const removals = providerRemovals(custom(), { name: "甲 视频服务", baseUrl: "https://a.example/v1" });
    expect(removals.map((r) => [r.kind, ids(r.profiles), r.activeId, r.removedIds])).toEqual([
      ["video", ["velmora-default-video"], "velmora-default-video", ["va"]],
      ["chat", [], "", ["ta"]],
      ["image", [], "", ["ia", "ib"]],
    ]);
  });
});

describe("the provider dialog's checks and the connection test", () => {
  const filled = { name: "甲", baseUrl: "https://a.example", keyConfigured: false };

  it.each<[Partial<typeof filled>, string, "save" | "test", string | undefined]>([
    [{ name: " " }, "", "save", "请填写供应商名称和服务地址。"],
    [{ baseUrl: " / " }, "", "save", "请填写供应商名称和服务地址。"],
    [{}, " ", "test", "请先输入 API Key，再测试连接或识别模型。"],
    [{ keyConfigured: true }, "", "test", undefined],
    [{ baseUrl: "not a url" }, "sk", "test", "服务地址需要是有效的 http/https 地址。"],
    [{}, "", "save", undefined],
  ])("%j with key %j before %s: %s", (fields, key, action, refusal) => {
    expect(providerFormRefusal({ ...filled, ...fields }, key, action)).toBe(refusal);
  });

  it("needs a chat model to test a text service unless it is a search service", async () => {
    bridge = installFakeBridge({ test_open_ai_connection: () => ({ success: true, statusCode: 200, latencyMs: 12, message: "正常" }) });
    const deps = { ...fakePageDeps(custom()), draft: () => custom() };
    await expect(testProviderConnection(deps, "chat", profile("ta", "openai-chat"))).rejects.toThrow("请先识别或手动添加该服务的文字模型。");
    await testProviderConnection(deps, "chat", profile("ta", "felo-search"));
    expect(bridge.calls.at(-1)!.args).toMatchObject({ openAiModel: "", protocol: "felo-search", serviceId: "ta", expectedAccountId: "u1" });
    expect(deps.notices.at(-1)).toEqual({ tone: "success", title: "“服务 ta”连接正常", message: "正常 延迟 12ms。" });
  });

  it("tests an image service with its first generating model and discards a result after an account switch", async () => {
    const settings = custom({
      modelLibrary: [
        record("image", "ia", "editor-only", { capabilities: ["image-edit"] }),
        record("image", "ia", "gpt-image-1", { capabilities: ["image-generation"] }),
      ],
    });
    const deps = { ...fakePageDeps(settings), draft: () => settings };
    bridge = installFakeBridge({
      test_image_ai_connection: () => {
        deps.user.id = "u2";
        return { success: false, statusCode: 401, latencyMs: 5, message: "密钥无效" };
      },
    });
    await expect(testProviderConnection(deps, "image", profile("ia", "openai-image"))).rejects.toThrow(TEST_DISCARDED);
    expect(bridge.calls[0].args.imageAiModel).toBe("gpt-image-1");
    expect(deps.notices).toEqual([]);
  });
});

describe("the pending key clean-up", () => {
  it("drops ids used again without a call, clears the rest and keeps the failed ones with the error", async () => {
    const settings = custom();
    const deps = fakePageDeps(settings);
    const queue = new PendingKeyCleanup(deps.storage, "u1");
    queue.add(["va", "gone-1", "gone-2"]);
    deps.failNext.clear = "凭据服务不可用";
    expect(await retryPendingCleanup(queue, settings, deps)).toBe(false);
    expect(deps.log).toEqual(["clear:gone-1"]);
    expect(queue.ids).toEqual(["gone-1", "gone-2"]);
    expect(queue.store.get().lastError).toBe("凭据服务不可用");

    // Per user and across restarts: a new queue of the same user reads the same list.
    expect(new PendingKeyCleanup(deps.storage, "u1").ids).toEqual(["gone-1", "gone-2"]);
    expect(new PendingKeyCleanup(deps.storage, "u2").ids).toEqual([]);

    expect(await retryPendingCleanup(queue, settings, deps)).toBe(true);
    expect(queue.ids).toEqual([]);
    expect(deps.storage!.length).toBe(0);
    expect(deps.notices.at(-1)!.message).toBe("已从系统凭据管理器清理 2 个已删除服务的 API Key。");
  });

  it("follows the signed-in user and forgets the last error", () => {
    const deps = fakePageDeps(custom());
    const queue = new PendingKeyCleanup(deps.storage, "u1");
    queue.add(["x"]);
    queue.setLastError("旧错误");
    queue.followUser("u2");
    expect(queue.store.get()).toEqual({ userId: "u2", ids: [], lastError: "" });
    queue.followUser("u1");
    expect(queue.ids).toEqual(["x"]);
  });
});

describe("model library edits", () => {
  it.each([
    ["whisper-large", true],
    ["gpt-4o-transcribe", true],
    ["speech-to-text-v2", true],
    ["speech_to text", true],
    ["my-asr", true],
    ["fasr-1", false],
    ["gpt-4.1-mini", false],
  ])("%s is a speech model: %s", (modelId, speech) => {
    expect(isSpeechModel(modelId)).toBe(speech);
  });

  it("files a typed text model as speech-to-text when its id names one, whatever kind was chosen", () => {
    expect(newRecord("text", "ta", " whisper-1 ", "manual", "openai-chat", "general")).toMatchObject({
      id: "text:ta:whisper-1",
      serviceKind: "chat",
      capabilities: ["speech-to-text"],
      protocolExplicit: true,
    });
    expect(newRecord("text", "ta", "gpt-4.1", "manual", "openai-chat", "speech").capabilities).toEqual(["speech-to-text"]);
  });

  it("adds a manual model once and never on a managed service", () => {
    const settings = custom();
    const ta = settings.promptApiServices[0];
    const once = withManualRecord(settings, "text", ta, "gpt-4.1", "openai-chat", "general")!;
    expect(ids(once.modelLibrary)).toContain("text:ta:gpt-4.1");
    expect(withManualRecord(once, "text", ta, " gpt-4.1", "openai-chat", "general")).toBeUndefined();
    expect(withManualRecord(settings, "video", settings.videoApiServices[0], "m", "seedance-video", "general")).toBeUndefined();
  });

  it("adds only discovered ids not filed yet, each with its chosen protocol", () => {
    const settings = custom({ modelLibrary: [record("image", "ia", "known")] });
    const { settings: next, added } = withDiscoveredRecords(settings, "image", settings.imageApiServices[0], ["known", "nb-2", " "], (id) =>
      id === "nb-2" ? "gemini-image" : "openai-image",
    );
    expect(added).toBe(1);
    expect(next.modelLibrary.at(-1)).toMatchObject({ id: "image:ia:nb-2", source: "discovered", protocol: "gemini-image", protocolExplicit: true });
  });

  it("deleting a record that two pools use as default gives each pool its first remaining model", () => {
    const settings = custom({
      modelLibrary: [record("image", "ia", "m1"), record("image", "ia", "m2")],
      modelPools: [
        { featureId: "image.edit", modelIds: ["image:ia:m1", "image:ia:m2"], defaultModelId: "image:ia:m1" },
        { featureId: "image.process", modelIds: ["image:ia:m1", "image:ia:m2"], defaultModelId: "image:ia:m1" },
      ],
    });
    const pools = withoutRecord(settings, "image:ia:m1").modelPools.filter((p) => ["image.edit", "image.process"].includes(p.featureId));
    expect(pools.map((p) => [p.modelIds, p.defaultModelId])).toEqual([
      [["image:ia:m2"], "image:ia:m2"],
      [["image:ia:m2"], "image:ia:m2"],
    ]);
  });

  it("moves a record to the target's active service with inferred protocol, or refuses without one", () => {
    const settings = custom({
      modelLibrary: [record("text", "ta", "gemini-2.5-flash-image", { capabilities: ["chat"] })],
      modelPools: [{ featureId: "text.optimize.video", modelIds: ["text:ta:gemini-2.5-flash-image"], defaultModelId: "text:ta:gemini-2.5-flash-image" }],
    });
    const moved = movedRecord(settings, "text:ta:gemini-2.5-flash-image", "image");
    if ("refusal" in moved) throw new Error(moved.refusal);
    expect(moved.settings.modelLibrary.at(-1)).toMatchObject({
      id: "image:ia:gemini-2.5-flash-image",
      category: "image",
      serviceKind: "image",
      capabilities: ["image-generation", "image-edit"],
      protocol: "gemini-image",
      protocolExplicit: false,
    });
    expect(moved.settings.modelPools.find((p) => p.featureId === "text.optimize.video")!.modelIds).toEqual([]);

    const noImage = custom({ imageApiServices: [], modelLibrary: [record("text", "ta", "x", { capabilities: ["chat"] })] });
    expect(movedRecord(noImage, "text:ta:x", "image")).toEqual({ refusal: "请先为图像模型配置至少一个服务。" });
  });
});

describe("allocation", () => {
  it("a feature with an empty pool counts no model; a checkbox adds at the end and the default follows", () => {
    const settings = custom({
      modelLibrary: [
        record("image", "ia", "gen-only", { capabilities: ["image-generation"] }),
        record("image", "ia", "edit-1", { capabilities: ["image-edit"] }),
        record("image", "ib", "edit-2", { capabilities: ["image-edit"] }),
      ],
      modelPools: [{ featureId: "image.edit", modelIds: [], defaultModelId: "" }],
    });
    expect(ids(featureCandidates(settings, "image.edit"))).toEqual(["image:ia:edit-1", "image:ib:edit-2"]);
    expect(pooledCandidates(settings, "image.edit")).toEqual([]);
    expect(shownDefault(settings, "image.edit")).toBeUndefined();

    const one = withPoolRecordToggled(settings, "image.edit", "image:ib:edit-2");
    const two = withPoolRecordToggled(one, "image.edit", "image:ia:edit-1");
    expect(two.modelPools.find((p) => p.featureId === "image.edit")).toEqual({
      featureId: "image.edit",
      modelIds: ["image:ib:edit-2", "image:ia:edit-1"],
      defaultModelId: "image:ib:edit-2",
    });
    const removed = withPoolRecordToggled(two, "image.edit", "image:ib:edit-2");
    expect(shownDefault(removed, "image.edit")!.id).toBe("image:ia:edit-1");
  });
});

describe("the model pane's discovery", () => {
  it("drops a result after the category changes, and switching back does not bring it back", async () => {
    const settings = custom();
    bridge = installFakeBridge({ discover_service_models: () => ["seed-a", "seed-b"] });
    const store = createModelPaneStore();
    const deps = { ...fakePageDeps(settings), settings: () => settings };
    await startPaneDiscovery(store, deps, settings.videoApiServices[1]);
    expect(store.get()).toMatchObject({ resultIds: ["seed-a", "seed-b"], resultDialogOpen: true, discovering: false });
    expect(deps.notices.at(-1)!.message).toBe("从“甲 视频服务”识别到 2 个模型。");

    selectCategory(store, settings, "image");
    dropStaleDiscovery(store, settings, "u1");
    selectCategory(store, settings, "video");
    dropStaleDiscovery(store, settings, "u1");
    expect(store.get()).toMatchObject({ resultIds: [], resultTarget: null, resultDialogOpen: false });
  });

  it("drops an answer that arrives after the user changed, silently", async () => {
    const settings = custom();
    const deps = { ...fakePageDeps(settings), settings: () => settings };
    bridge = installFakeBridge({
      discover_service_models: () => {
        deps.user.id = "u2";
        return ["late"];
      },
    });
    const store = createModelPaneStore();
    expect(paneLibraryService(store.get(), settings)!.id).toBe("va");
    await startPaneDiscovery(store, deps, settings.videoApiServices[1]);
    expect(store.get().resultIds).toEqual([]);
    expect(deps.notices).toEqual([]);
  });
});
