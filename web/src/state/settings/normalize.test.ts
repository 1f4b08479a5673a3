// The page's settings defaults and normal form, as every received and sent settings record goes through it.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { APP_SETTINGS_KEYS, type PromptOptimizationTemplate } from "../../bridge/settingsRecords";
import { readRepositoryFile, readRepositoryJson } from "../../bridge/testing/repoFiles";
import { pageDefaultSettings } from "./defaults";
import { normalizeSettings, overPageDefaults } from "./normalize";

const template = (id: string, extra: Partial<PromptOptimizationTemplate> = {}) => ({
  id,
  name: `模板 ${id}`,
  content: `内容 ${id}`,
  builtin: false,
  managedCode: null,
  managedRevision: null,
  userModified: false,
  ...extra,
});

beforeEach(() => vi.stubEnv("VITE_RELAY_BASE_URL", "https://relay.example/"));
afterEach(() => vi.unstubAllEnvs());

describe("the settings record", () => {
  it("has the backend's 58 keys in the backend's order", () => {
    const golden = readRepositoryJson<string[]>("src/records/testdata/settings_keys.json");
    expect([...APP_SETTINGS_KEYS]).toEqual(golden);
    expect(golden).toHaveLength(58);
  });

  it("keeps only its own keys, takes the page default for a missing one and leaves absent managed pools out", () => {
    const merged = overPageDefaults({ theme: "dark", unknownKey: 1, defaultProviderModelPools: null });
    expect(Object.keys(merged)).toEqual(APP_SETTINGS_KEYS.filter((key) => key !== "defaultProviderModelPools"));
    expect(merged.theme).toBe("dark");
    expect(merged.outputDirectory).toBe("");
    expect(merged.defaultImagePromptOptimizationTemplateId).toBe("image-prompt-precision");
  });

  // A normal form that changes its own output would make every start save the settings again.
  it.each([
    ["the page defaults", () => pageDefaultSettings()],
    ["a full backend record", () => readRepositoryJson<object>("src/records/testdata/settings_full.json")],
    ["an empty object", () => ({})],
  ])("is a fixed point of the normal form for %s", (_, make) => {
    const once = normalizeSettings(make());
    expect(normalizeSettings(once)).toEqual(once);
    expect(JSON.stringify(normalizeSettings(once))).toBe(JSON.stringify(once));
  });
});

describe("the template part of the normal form", () => {
  it("adds the image template and the expansion preset when the received settings have none", () => {
    const settings = normalizeSettings({ imagePromptOptimizationTemplates: [], imagePromptPresets: [] });
    expect(settings.imagePromptOptimizationTemplates.map((t) => t.id)).toEqual(["image-prompt-precision"]);
    expect(settings.defaultImagePromptOptimizationTemplateId).toBe("image-prompt-precision");
    expect(settings.imagePromptOptimizationTemplates[0].content.split("\n").slice(-3)).toEqual([
      "",
      "原始提示词：",
      "{{prompt}}",
    ]);
    expect(settings.imagePromptPresets[0]).toMatchObject({ id: "builtin-image-expansion", name: "扩图" });
    expect(settings.imagePromptPresets[0].prompt.split("\n")).toHaveLength(8);
  });

  it("puts the expansion preset in front of the user's presets unless one stands for it", () => {
    const own = { id: " mine ", name: " 翻新 ", prompt: " 变新 ", targetNode: "elsewhere" };
    const plain = normalizeSettings({ imagePromptPresets: [own] }).imagePromptPresets;
    expect(plain.map((p) => p.id)).toEqual(["builtin-image-expansion", " mine "]);
    expect(plain[1]).toMatchObject({ name: "翻新", prompt: "变新", targetNode: "imageInput", inputMode: null });

    const managed = { ...own, targetNode: "imageEdit", managedCode: "image-expansion" };
    const kept = normalizeSettings({ imagePromptPresets: [managed] }).imagePromptPresets;
    expect(kept).toHaveLength(1);
    expect(kept[0].targetNode).toBe("imageEdit");
  });

  it("fills an empty image reverse instruction with the built-in text", () => {
    const text = normalizeSettings({ imageReversePromptTemplate: "  " }).imageReversePromptTemplate;
    expect(text).toBe(readRepositoryFile("src/storage/settings_image_reverse_prompt.txt").trim());
    expect(text.startsWith("把图片完整拆解为结构化信息")).toBe(true);
    expect(text.split("\n")).toHaveLength(93);
  });

  it("keeps the first 30 valid prompt templates, drops repeats, blanks and zero revisions", () => {
    const received = [
      template("", {}),
      template("blank-content", { content: "  " }),
      ...Array.from({ length: 31 }, (_, i) => template(`t${i}`)),
      template("t0", { name: "重复" }),
    ];
    received[2] = template(" t0 ", { managedCode: "code-a", managedRevision: 0, userModified: true });
    const settings = normalizeSettings({ promptOptimizationTemplates: received, defaultPromptOptimizationTemplateId: "gone" });
    const templates = settings.promptOptimizationTemplates;
    expect(templates).toHaveLength(30);
    expect(templates[0]).toMatchObject({ id: "t0", managedCode: "code-a", managedRevision: null, userModified: true });
    expect(templates.at(-1)!.id).toBe("t29");
    expect(settings.defaultPromptOptimizationTemplateId).toBe("t0");
    expect(settings.promptOptimizationTemplate).toBe("内容  t0");
  });

  it("migrates the older single texts only when no entry survives", () => {
    const settings = normalizeSettings({
      promptOptimizationTemplates: [template("x", { content: "" })],
      promptOptimizationTemplate: "  旧模板  ",
      storyboardPromptTemplates: [],
      storyboardPrompt: " 旧分镜 ",
      storyboardPromptInitialized: false,
    });
    expect(settings.promptOptimizationTemplates).toEqual([
      template("migrated-prompt-template", { name: "原自定义模板", content: "旧模板" }),
    ]);
    expect(settings.defaultPromptOptimizationTemplateId).toBe("migrated-prompt-template");
    expect(settings.promptOptimizationTemplate).toBe("旧模板");
    expect(settings.storyboardPromptTemplates[0]).toMatchObject({ id: "migrated-storyboard-template", name: "原自定义分镜模板" });
    expect(settings.storyboardPrompt).toBe("旧分镜");
    expect(settings.storyboardPromptInitialized).toBe(true);
  });

  it("keeps storyboard templates with the same id and their ids untrimmed", () => {
    const settings = normalizeSettings({
      storyboardPromptTemplates: [template(" s "), template(" s ", { content: "第二个" }), template("s", { name: " " })],
      defaultStoryboardPromptTemplateId: "s",
    });
    expect(settings.storyboardPromptTemplates.map((t) => t.id)).toEqual([" s ", " s "]);
    expect(settings.defaultStoryboardPromptTemplateId).toBe(" s ");
    expect(settings.storyboardPrompt).toBe("内容  s");
  });
});
