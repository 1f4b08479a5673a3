// The settings page's draft: what a save tidies and refuses, and what the draft becomes when the stored
// settings change under unsaved edits.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AppSettings, PromptOptimizationTemplate } from "../../../bridge/settingsRecords";
import { normalizeSettings } from "../../../state/settings/normalize";
import { profile, record } from "../../../state/settings/testing/fixtures";
import { autosaveChoice, clampToRange, CONCURRENCY_RANGE, formatInterval, LOG_RETENTION_RANGE } from "../general/numberFields";
import { draftAfterIncoming } from "./draftSync";
import { createSettingsPageStore, receiveSettings } from "./pageState";
import { tidyDraft } from "./tidy";

beforeEach(() => vi.stubEnv("VITE_RELAY_BASE_URL", "https://relay.example"));
afterEach(() => vi.unstubAllEnvs());

const entry = (id: string, fields: Partial<PromptOptimizationTemplate> = {}): PromptOptimizationTemplate => ({
  id,
  name: `模板 ${id}`,
  content: `内容 ${id}`,
  builtin: false,
  managedCode: null,
  managedRevision: null,
  userModified: false,
  ...fields,
});

const base = () => normalizeSettings({});

describe("tidyDraft", () => {
  it.each<[string, Partial<AppSettings>, string]>([
    ["an optimisation template without content", { promptOptimizationTemplates: [entry("a", { content: " " })] }, "模板内容不完整"],
    ["an image template without a name", { imagePromptOptimizationTemplates: [entry("i", { name: "" })] }, "图像优化模板不完整"],
    ["an empty image reverse template", { imageReversePromptTemplate: "  " }, "图像反推模板为空"],
    ["a preset without a prompt", { imagePromptPresets: [{ ...base().imagePromptPresets[0], prompt: "" }] }, "图像预置内容不完整"],
    ["a storyboard with four characters", { storyboardPromptTemplates: [entry("s", { content: " 一二三四 " })] }, "分镜模板内容不完整"],
  ])("refuses %s", (_, fields, title) => {
    expect(tidyDraft({ ...base(), ...fields }).refusal?.title).toBe(title);
  });

  it("names the first incomplete kind in the fixed order", () => {
    const draft = {
      ...base(),
      storyboardPromptTemplates: [entry("s", { content: "" })],
      promptOptimizationTemplates: [entry("a", { name: "" })],
    };
    expect(tidyDraft(draft).refusal).toEqual({ title: "模板内容不完整", text: "每个优化模板都需要填写名称和模板内容。" });
  });

  it("takes the model fields from the pools' defaults and falls back for the reverse models", () => {
    const settings = normalizeSettings({
      providerMode: "custom",
      promptApiServices: [profile("chat", "openai-chat")],
      modelLibrary: [record("text", "chat", "gpt-4.1", { capabilities: ["chat", "vision"] })],
      modelPools: [
        { featureId: "text.optimize.video", modelIds: ["text:chat:gpt-4.1"], defaultModelId: "text:chat:gpt-4.1" },
        { featureId: "text.reverse.image", modelIds: [], defaultModelId: "" },
        { featureId: "text.reverse.video.speech", modelIds: [], defaultModelId: "" },
      ],
    });
    const tidied = tidyDraft({ ...settings, imageReverseModel: " ", videoReverseSpeechModel: "" }).settings!;
    expect(tidied.openAiModel).toBe("gpt-4.1");
    expect(tidied.imageReverseModel).toBe("gpt-4.1");
    expect(tidied.videoReverseSpeechModel).toBe("whisper-1");
  });

  it("trims texts, repairs the default ids and sets the single texts from the defaults", () => {
    const draft = {
      ...base(),
      promptOptimizationTemplates: [entry(" a ", { name: " 甲 ", content: " 正文 " }), entry("b")],
      defaultPromptOptimizationTemplateId: "gone",
      storyboardPromptTemplates: [entry("s1", { content: "  分镜正文五个字 " })],
      defaultStoryboardPromptTemplateId: "s1",
      imagePromptPresets: [{ ...base().imagePromptPresets[0], name: " 扩图 ", targetNode: "other" }],
    };
    const tidied = tidyDraft(draft).settings!;
    expect(tidied.promptOptimizationTemplates[0]).toMatchObject({ id: " a ", name: "甲", content: "正文" });
    expect(tidied.defaultPromptOptimizationTemplateId).toBe(" a ");
    expect(tidied.promptOptimizationTemplate).toBe("正文");
    expect(tidied.storyboardPrompt).toBe("分镜正文五个字");
    expect(tidied.imagePromptPresets[0]).toMatchObject({ name: "扩图", targetNode: "imageInput" });
  });

  it("brings typed numbers into the ranges the fields offer", () => {
    const tidied = tidyDraft({ ...base(), concurrency: 9, logRetentionDays: -4, canvasAutoSaveIntervalSeconds: 2.4 }).settings!;
    expect([tidied.concurrency, tidied.logRetentionDays, tidied.canvasAutoSaveIntervalSeconds]).toEqual([5, 1, 10]);
  });
});

describe("number fields", () => {
  it.each<[unknown, number]>([
    ["", 3],
    ["abc", 3],
    [null, 3],
    [0, 1],
    [2.6, 3],
    ["4", 4],
    [300, 5],
  ])("clamps %j to %d for the concurrency", (value, expected) => {
    expect(clampToRange(value, CONCURRENCY_RANGE)).toBe(expected);
  });

  it("keeps the log retention between 1 and 365", () => {
    expect([clampToRange(366, LOG_RETENTION_RANGE), clampToRange(120, LOG_RETENTION_RANGE)]).toEqual([365, 120]);
  });

  it.each([
    [45, "45 秒", "custom"],
    [90, "1 分 30 秒", "custom"],
    [180, "3 分钟", 180],
    [3600, "60 分钟", "custom"],
  ])("shows %d seconds as %s", (seconds, label, choice) => {
    expect(formatInterval(seconds)).toBe(label);
    expect(autosaveChoice(seconds)).toBe(choice);
  });
});

describe("incoming settings under unsaved edits", () => {
  const saved = () =>
    normalizeSettings({
      providerMode: "custom",
      theme: "light",
      videoApiServices: [profile("v1", "seedance-video")],
      promptOptimizationTemplates: [entry("own"), entry("managed-x", { managedCode: "x", managedRevision: 1, builtin: true })],
    });

  it("keeps the user's edits and takes the key flags and untouched lists from the new record", () => {
    const before = saved();
    const draft = { ...before, theme: "dark" };
    const incoming = normalizeSettings({
      ...before,
      concurrency: 2,
      videoApiServices: [profile("v1", "seedance-video", { keyConfigured: true })],
    });
    const next = draftAfterIncoming(draft, before, incoming, true);
    expect(next.theme).toBe("dark");
    expect(next.concurrency).toBe(2);
    expect(next.videoApiServices[0].keyConfigured).toBe(true);
    expect(next.seedanceKeyConfigured).toBe(true);
  });

  it("keeps a service list the user changed, with the new key flags", () => {
    const before = saved();
    const draft = { ...before, videoApiServices: [{ ...before.videoApiServices[0], name: "改名" }] };
    const incoming = { ...before, videoApiServices: [{ ...before.videoApiServices[0], keyConfigured: true }] };
    expect(draftAfterIncoming(draft, before, incoming, true).videoApiServices).toEqual([
      { ...before.videoApiServices[0], name: "改名", keyConfigured: true },
    ]);
  });

  it("takes new managed templates but keeps a managed entry the user changed and every own entry", () => {
    const before = saved();
    const edited = before.promptOptimizationTemplates.map((t) => (t.managedCode ? { ...t, name: "我的名字" } : t));
    const draft = { ...before, promptOptimizationTemplates: [...edited, entry("new")] };
    const incoming = {
      ...before,
      promptOptimizationTemplates: [
        entry("own"),
        entry("managed-x", { managedCode: "x", managedRevision: 2, builtin: true, content: "新版" }),
        entry("managed-y", { managedCode: "y", managedRevision: 1, builtin: true }),
      ],
    };
    const next = draftAfterIncoming(draft, before, incoming, true).promptOptimizationTemplates;
    expect(next.map((t) => [t.id, t.name])).toEqual([
      ["own", "模板 own"],
      ["new", "模板 new"],
      ["managed-x", "我的名字"],
      ["managed-y", "模板 managed-y"],
    ]);
  });

  it("replaces the draft outright when it holds no edits", () => {
    const store = createSettingsPageStore(saved());
    const incoming = { ...saved(), theme: "dark" };
    receiveSettings(store, incoming);
    expect(store.get().draft).toBe(incoming);
    expect(store.get().saved).toBe(incoming);
  });
});
