// The template library: hidden built-ins, what an edit makes of a built-in entry, and the image presets with
// their recycle bin.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ImagePromptPreset, PromptOptimizationTemplate } from "../../../bridge/settingsRecords";
import { imageReversePromptText } from "../../../state/settings/builtinTexts";
import { normalizeSettings } from "../../../state/settings/normalize";
import { deletePreset, restorePreset, savePreset, cancelPresetEdit } from "../draft/draftSaves";
import { createSettingsPageStore } from "../draft/pageState";
import { fakePageDeps, memoryStorage } from "../testing/pageDeps";
import { readRecycleBin, RECYCLE_BIN_KEEP_MS, userStorageKey, RECYCLE_BIN_KEY } from "./presetRecycleBin";
import {
  isBuiltinText,
  isUneditedBuiltin,
  newListEntry,
  shownText,
  typedText,
  withEditedContent,
  withoutListEntry,
} from "./templateEdits";

beforeEach(() => vi.stubEnv("VITE_RELAY_BASE_URL", "https://relay.example"));
afterEach(() => vi.unstubAllEnvs());

const managedStoryboard: PromptOptimizationTemplate = {
  id: "managed-sb",
  name: "管理员分镜",
  content: "管理员的分镜规则正文",
  builtin: true,
  managedCode: "sb",
  managedRevision: 3,
  userModified: false,
};

describe("built-in entries", () => {
  it.each<[Partial<PromptOptimizationTemplate>, boolean]>([
    [{ builtin: true }, true],
    [{ managedCode: "c" }, true],
    [{ id: "builtin-x" }, true],
    [{ builtin: true, userModified: true }, false],
    [{}, false],
  ])("%j is an unedited built-in: %s", (fields, expected) => {
    expect(isUneditedBuiltin({ id: "t", managedCode: null, userModified: false, builtin: false, ...fields })).toBe(expected);
  });

  it("hides the built-in reverse texts and empties, and shows anything else", () => {
    expect(isBuiltinText("imageReversePromptTemplate", `  ${imageReversePromptText.trim()}\n`)).toBe(true);
    expect(shownText("videoReverseVisualPromptTemplate", " ")).toBe("");
    expect(shownText("videoReverseRewritePromptTemplate", "我的重写")).toBe("我的重写");
    expect(shownText("detailPagePromptTemplate", "")).toBe("");
    // Emptying the image reverse field stands for the built-in text, which is what an empty field shows.
    expect(typedText("imageReversePromptTemplate", "   ")).toBe(imageReversePromptText.trim());
    expect(typedText("videoReverseVisualPromptTemplate", "")).toBe("");
  });

  it("editing a managed entry's content makes it the user's own; renaming alone does not", () => {
    const edited = withEditedContent(managedStoryboard, "我的分镜规则");
    expect(edited).toMatchObject({ builtin: false, managedCode: null, managedRevision: null, userModified: true });
    const renamed: PromptOptimizationTemplate = { ...managedStoryboard, name: "改名" };
    expect(isUneditedBuiltin(renamed)).toBe(true);
  });

  it("numbers new entries after the list and makes the first remaining entry the default when the default goes", () => {
    expect(newListEntry("imagePromptOptimizationTemplates", 2, "u")).toMatchObject({
      id: "image-prompt-u",
      name: "新图像优化模板 3",
      builtin: false,
    });
    expect(newListEntry("promptOptimizationTemplates", 0, "u").content.split("\n")).toEqual([
      "请优化下面的视频提示词，只输出优化后的最终内容。",
      "",
      "原始提示词：",
      "{{prompt}}",
    ]);
    const settings = normalizeSettings({
      storyboardPromptTemplates: [managedStoryboard, { ...managedStoryboard, id: "two", managedCode: null, builtin: false }],
      defaultStoryboardPromptTemplateId: "managed-sb",
    });
    const next = withoutListEntry(settings, "storyboardPromptTemplates", "defaultStoryboardPromptTemplateId", "managed-sb");
    expect(next.defaultStoryboardPromptTemplateId).toBe("two");
  });
});

const preset = (id: string, fields: Partial<ImagePromptPreset> = {}): ImagePromptPreset => ({
  inputMode: null,
  id,
  name: `预置 ${id}`,
  prompt: `提示 ${id}`,
  targetNode: "imageEdit",
  managedCode: null,
  managedRevision: null,
  userModified: false,
  ...fields,
});

describe("image presets", () => {
  function setup() {
    const settings = normalizeSettings({ imagePromptPresets: [preset("p1"), preset("p2"), preset("m", { managedCode: "m" })] });
    return { store: createSettingsPageStore(settings), deps: fakePageDeps(settings) };
  }

  it("deletes into the bin and restores with the same id; a second restore is refused", async () => {
    const { store, deps } = setup();
    const bin = (await deletePreset(store, deps, "p1"))!;
    expect(store.get().saved.imagePromptPresets.map((p) => p.id)).not.toContain("p1");
    expect(bin[0]).toMatchObject({ preset: { id: "p1" }, deletedAt: "2025-06-01T00:00:00.000Z", expiresAt: "2025-07-01T00:00:00.000Z" });
    expect(deps.notices.at(-1)).toMatchObject({ title: "预置已移入回收站", message: "“预置 p1”将在 30 天后自动清理。" });

    expect(await restorePreset(store, deps, bin[0])).toEqual([]);
    expect(store.get().saved.imagePromptPresets.at(-1)!.id).toBe("p1");
    expect(await restorePreset(store, deps, bin[0])).toBeUndefined();
    expect(deps.notices.at(-1)!.title).toBe("预置已存在");
    expect(deps.log).toEqual(["save:silent", "save:silent"]);
  });

  it("refuses to delete a preset the platform pushed", async () => {
    const { store, deps } = setup();
    expect(await deletePreset(store, deps, "m")).toBeUndefined();
    expect(deps.notices).toEqual([{ tone: "info", title: "预置不可删除", message: "管理员推送的预置只能由管理员撤回。" }]);
    expect(deps.log).toEqual([]);
  });

  it("saves one preset with the whole draft, and cancel puts back the saved preset or drops a new one", async () => {
    const { store, deps } = setup();
    store.set((s) => ({ draft: { ...s.draft, imagePromptPresets: [...s.draft.imagePromptPresets, preset("new", { name: " 新 " })] } }));
    expect(await savePreset(store, deps, "new")).toBe(true);
    expect(store.get().saved.imagePromptPresets.at(-1)!.name).toBe("新");
    expect(deps.notices.at(-1)).toEqual({ tone: "success", title: "图像预置已保存", message: "“新”已保存。" });

    store.set((s) => ({
      draft: {
        ...s.draft,
        imagePromptPresets: [...s.draft.imagePromptPresets.map((p) => (p.id === "p2" ? { ...p, prompt: "改了" } : p)), preset("draft-only")],
      },
    }));
    cancelPresetEdit(store, "p2");
    cancelPresetEdit(store, "draft-only");
    expect(store.get().draft.imagePromptPresets).toEqual(store.get().saved.imagePromptPresets);
  });

  it("a failed save keeps the draft and names the action", async () => {
    const { store, deps } = setup();
    deps.failNext.save = "数据库被锁定";
    expect(await deletePreset(store, deps, "p2")).toBeUndefined();
    expect(store.get().draft.imagePromptPresets.map((p) => p.id)).toContain("p2");
    expect(deps.notices.at(-1)).toEqual({ tone: "error", title: "删除预置失败", message: "数据库被锁定" });
  });
});

describe("the preset recycle bin", () => {
  it("drops malformed and expired entries when read and writes the rest back", () => {
    const storage = memoryStorage();
    const now = new Date("2025-06-01T00:00:00Z");
    const key = userStorageKey(RECYCLE_BIN_KEY, "用户 1");
    expect(key).toBe("vl-image-prompt-preset-recycle-bin:%E7%94%A8%E6%88%B7%201");
    const valid = { preset: preset("ok"), deletedAt: now.toISOString(), expiresAt: new Date(now.getTime() + 1000).toISOString() };
    storage.setItem(
      key,
      JSON.stringify([
        valid,
        { ...valid, expiresAt: new Date(now.getTime() - RECYCLE_BIN_KEEP_MS).toISOString() },
        { ...valid, preset: { id: "x", name: "无提示" } },
        { ...valid, deletedAt: 5 },
      ]),
    );
    expect(readRecycleBin(storage, "用户 1", now).map((entry) => entry.preset.id)).toEqual(["ok"]);
    expect(JSON.parse(storage.getItem(key)!)).toHaveLength(1);
    expect(readRecycleBin(storage, "用户 1", new Date(now.getTime() + 2000))).toEqual([]);
    expect(storage.getItem(key)).toBeNull();
    expect(userStorageKey(RECYCLE_BIN_KEY, "")).toBe("vl-image-prompt-preset-recycle-bin:signed-out");
  });
});
