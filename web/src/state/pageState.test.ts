// The pure parts of the page state: the stored draft, task statuses, the look and the managed templates.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { AppSettings, ImagePromptPreset, PromptOptimizationTemplate } from "../bridge/settingsRecords";
import type { ManagedTemplate } from "../platform/content";
import { accentRgb, appearanceOf } from "./appearance";
import { DEFAULT_RATIO_MARKER_KEY, DRAFT_KEY, defaultDraft, loadInitialDraft } from "./draft";
import { settingsWith } from "./settings/testing/fixtures";
import { changedManagedTemplates, mergeManagedTemplates } from "./sync/managedTemplates";
import { normalizeTaskStatus, withImportedTasks } from "./taskList";
import { testTask } from "./testing/tasks";

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
});
afterEach(() => {
  localStorage.clear();
  sessionStorage.clear();
});

describe("the stored draft", () => {
  const stored = (ratio: string) => JSON.stringify({ title: "t", prompt: "p", parameters: { ratio, seconds: "10" } });

  it("brings a landscape draft to portrait once, then keeps what the user chose", () => {
    localStorage.setItem(DRAFT_KEY, stored("16:9"));
    const first = loadInitialDraft();
    expect(first.parameters).toMatchObject({ ratio: "9:16", seconds: "10", mode: "t2v", generateAudio: true, seed: -1 });
    expect(first.references).toEqual([]);
    expect(localStorage.getItem(DEFAULT_RATIO_MARKER_KEY)).toBe("9:16");
    localStorage.setItem(DRAFT_KEY, stored("16:9"));
    expect(loadInitialDraft().parameters.ratio).toBe("16:9");
  });

  it("takes a handed-over copy from session storage first and uses it up", () => {
    localStorage.setItem(DRAFT_KEY, stored("1:1"));
    sessionStorage.setItem(DRAFT_KEY, JSON.stringify({ title: "handed over" }));
    expect(loadInitialDraft().title).toBe("handed over");
    expect(sessionStorage.getItem(DRAFT_KEY)).toBeNull();
    expect(loadInitialDraft().parameters.ratio).toBe("1:1");
  });

  it("starts from the default draft when the stored text does not parse", () => {
    localStorage.setItem(DRAFT_KEY, "{broken");
    expect(loadInitialDraft()).toEqual(defaultDraft());
  });
});

describe("task statuses", () => {
  it.each([
    [" Pending ", "queued"],
    ["NOT_START", "queued"],
    ["in-progress", "in_progress"],
    ["generating", "in_progress"],
    ["SUCCEEDED", "completed"],
    ["cancelled", "failed"],
    ["expired", "failed"],
    ["", "in_progress"],
    ["whatever", "in_progress"],
  ])("%j reads as %s", (status, canonical) => {
    expect(normalizeTaskStatus(status)).toBe(canonical);
  });

  it("imports tasks over entries with their ids, newest first", () => {
    const list = [testTask("a", { createdAt: "2025-01-02T00:00:00Z" }), testTask("b", { createdAt: "2025-01-01T00:00:00Z" })];
    const imported = [testTask("b", { createdAt: "2025-01-01T00:00:00Z", status: "done", title: "new b" }), testTask("c", { createdAt: "2025-01-03T00:00:00Z" })];
    expect(withImportedTasks(list, imported).map((task) => [task.id, task.status])).toEqual([
      ["c", "queued"],
      ["a", "queued"],
      ["b", "completed"],
    ]);
  });
});

describe("appearance", () => {
  const look = { theme: "system", fontScale: 2, menuScale: 0.5, accentColor: "#FF8000" };

  it("clamps the scales, follows the system theme and splits the accent colour", () => {
    const appearance = appearanceOf(look, true, false);
    expect(appearance).toEqual({
      themeMode: "system",
      theme: "dark",
      fontSize: "20.8px",
      variables: {
        "--menu-scale": "0.85",
        "--menu-width": "209.1px",
        "--menu-item-height": "38.25px",
        "--accent": "#FF8000",
        "--accent-rgb": "255, 128, 0",
        "--frame-radius": "0px",
      },
    });
    expect(appearanceOf({ ...look, theme: "light" }, true, true)).toMatchObject({ theme: "light", variables: { "--frame-radius": "24px" } });
  });

  it("treats any accent that is not # and six hex digits as the default blue", () => {
    expect(accentRgb("#3998f5")).toBe("57, 152, 245");
    expect(accentRgb("rgb(1,2,3)")).toBe("57, 152, 245");
    expect(accentRgb("#fff")).toBe("57, 152, 245");
  });
});

describe("managed templates", () => {
  const own: PromptOptimizationTemplate = { id: "own", name: "自有", content: "c", builtin: false, managedCode: null, managedRevision: null, userModified: false };
  const preset = (id: string, managedCode: string | null, targetNode = "imageInput"): ImagePromptPreset => ({
    inputMode: null, id, name: id, prompt: "p", targetNode, managedCode, managedRevision: 1, userModified: false,
  });
  const platformList: ManagedTemplate[] = [
    { kind: "prompt_optimization", code: "cine", name: "电影", content: "电影内容", revision: 3, userModified: false },
    { kind: "image_processing", code: "edit", name: "修图", content: "修图内容", revision: 1, userModified: true },
    { kind: "storyboard", code: "sb", name: "分镜", content: "分镜内容", revision: 2, userModified: false },
    { kind: "unknown", code: "x", name: "x", content: "x", revision: 1, userModified: false },
  ];

  function settings(fields: Partial<AppSettings>): AppSettings {
    return settingsWith({
      promptOptimizationTemplates: [own, { ...own, id: "managed-gone", managedCode: "gone" }],
      defaultPromptOptimizationTemplateId: "managed-gone",
      imagePromptPresets: [preset("mine", null), preset("managed-edit", "edit", "imageEdit")],
      storyboardPromptTemplates: [],
      defaultStoryboardPromptTemplateId: "",
      ...fields,
    });
  }

  it("rebuilds the three lists: own entries first, then the platform's, gone ones removed", () => {
    const merged = mergeManagedTemplates(settings({}), platformList);
    expect(merged.promptOptimizationTemplates.map((t) => t.id)).toEqual(["own", "managed-cine"]);
    expect(merged.promptOptimizationTemplates[1]).toEqual({
      id: "managed-cine", name: "电影", content: "电影内容", builtin: true, managedCode: "cine", managedRevision: 3, userModified: false,
    });
    // The default named a removed entry: the first entry takes over.
    expect(merged.defaultPromptOptimizationTemplateId).toBe("own");
    expect(merged.promptOptimizationTemplate).toBe("c");
    expect(merged.imagePromptPresets.map((p) => [p.id, p.targetNode, p.prompt])).toEqual([
      ["mine", "imageInput", "p"],
      ["managed-edit", "imageEdit", "修图内容"],
    ]);
    expect(merged.storyboardPromptTemplates.map((t) => t.id)).toEqual(["managed-sb"]);
    expect(merged.defaultStoryboardPromptTemplateId).toBe("managed-sb");
    expect(merged.storyboardPrompt).toBe("分镜内容");
    expect(mergeManagedTemplates(settings({ promptOptimizationTemplates: [] }), []).defaultPromptOptimizationTemplateId).toBe("");
  });

  it("finds the managed entries the user edited, trimmed, and nothing else", () => {
    const current = mergeManagedTemplates(settings({}), platformList);
    const edited: AppSettings = {
      ...current,
      promptOptimizationTemplates: current.promptOptimizationTemplates.map((t) => (t.managedCode ? { ...t, content: " 新内容 " } : { ...t, content: "own edit" })),
    };
    expect(changedManagedTemplates(edited, current)).toEqual([{ code: "cine", name: "电影", content: "新内容" }]);
    expect(changedManagedTemplates(current, current)).toEqual([]);
  });
});
