import { describe, expect, it } from "vitest";
import { builtinImageExpansionPreset, expansionArchivePrompt } from "../../../../state/settings/builtinTexts";
import { image } from "../../board/testBoard";
import {
  dragFrame,
  expansionOptions,
  expansionRequestSize,
  expansionResolutions,
  initialFrame,
  isExpansionPreset,
  outputSize,
  presetReferences,
  usesSeveralImages,
} from "./processingRules";

describe("which references a preset sends", () => {
  it.each([
    ["去除背景", null, false],
    ["把图2的衣服换到图1的人物身上", null, true],
    ["把图二的花纹用在图一上", null, true],
    ["参考 image 3 的配色", null, true],
    ["@图1 变成水彩", null, false],
    ["把多张图片拼成海报", null, true],
    ["合并两图", null, true],
    ["把图2的衣服换到图1的人物身上", "current", false],
    ["去除背景", "all", true],
  ] as const)("%s with input mode %s: several %s", (prompt, inputMode, several) => {
    expect(usesSeveralImages({ prompt, inputMode })).toBe(several);
  });

  const nodeImages = [image("a"), image("v", { kind: "video" }), image("b"), image("c")];

  it.each([
    ["one picture alone", { prompt: "去除背景", inputMode: null }, nodeImages, { ok: true, references: undefined }],
    ["all pictures in order", { prompt: "把图2和图1合成", inputMode: null }, nodeImages, { ok: true, references: [nodeImages[0], nodeImages[2], nodeImages[3]] }],
    ["图2 and 图1 with one picture", { prompt: "把图2和图1合成", inputMode: null }, [image("a")], { ok: false, message: "该预置需要至少 2 张图片，请按图1、图2的顺序添加素材。" }],
    ["the highest number decides", { prompt: "图4 参考图1", inputMode: null }, nodeImages, { ok: false, message: "该预置需要至少 4 张图片，请按图1、图2的顺序添加素材。" }],
    ["input mode all needs two", { prompt: "统一色调", inputMode: "all" }, [image("a")], { ok: false, message: "该预置需要至少 2 张图片，请按图1、图2的顺序添加素材。" }],
  ] as const)("%s", (_name, preset, references, expected) => {
    expect(presetReferences(preset, references)).toEqual(expected);
  });

  it.each([
    [{ id: "builtin-image-expansion", managedCode: null, name: "x" }, true],
    [{ id: "p", managedCode: "image-expansion", name: "x" }, true],
    [{ id: "p", managedCode: null, name: " 扩图 " }, true],
    [{ id: "p", managedCode: null, name: "扩图2" }, false],
  ])("%j is the expansion preset: %s", (preset, expected) => {
    expect(isExpansionPreset(preset)).toBe(expected);
  });
});

describe("the expansion frame", () => {
  it("starts as the smallest frame of the ratio centred on the image and sends it rounded", () => {
    const frame = initialFrame({ width: 800, height: 600 }, "16:9");
    expect(expansionOptions(frame)).toEqual({ canvasWidth: 1067, canvasHeight: 600, imageX: 133, imageY: 0 });
    expect(expansionOptions(initialFrame({ width: 800, height: 600 }, "1:1"))).toEqual({ canvasWidth: 800, canvasHeight: 800, imageX: 0, imageY: 100 });
    expect(expansionOptions(initialFrame({ width: 800, height: 600 }, "free"))).toEqual({ canvasWidth: 800, canvasHeight: 600, imageX: 0, imageY: 0 });
  });

  const image800 = { width: 800, height: 600 };

  const square = { x: 0, y: -100, width: 800, height: 800 };
  const exact = { x: 0, y: 0, width: 800, height: 600 };

  it.each([
    ["a corner keeps the ratio, the larger movement decides", square, "1:1", "bottom-right", 200, 50, { x: 0, y: -100, width: 1000, height: 1000 }],
    ["shrinking stops at the smallest frame holding the image", square, "1:1", "bottom-right", -500, -20, { x: 0, y: -100, width: 800, height: 800 }],
    ["a free corner grows each side on its own", exact, "free", "top-left", -100, -40, { x: -100, y: -40, width: 900, height: 640 }],
    ["a free corner cannot cut into the image", exact, "free", "top-left", 300, 300, { x: 0, y: 0, width: 800, height: 600 }],
    ["moving keeps the image inside", square, "1:1", "move", 500, -500, { x: 0, y: -200, width: 800, height: 800 }],
  ] as const)("%s", (_name, start, ratio, grip, dx, dy, expected) => {
    expect(dragFrame(start, image800, ratio, grip, dx, dy)).toEqual(expected);
  });

  it.each([
    [{ width: 5000, height: 2500 }, 4096, { width: 4096, height: 2048 }],
    [{ width: 1200, height: 900 }, 1024, { width: 1024, height: 768 }],
    [{ width: 500, height: 300 }, 4096, { width: 500, height: 300 }],
  ])("an output of %j within %i is %j", (frame, side, expected) => {
    expect(outputSize(frame, side)).toEqual(expected);
  });

  // Nearest by plain difference of width / height, not by the logarithm of it: 204 × 100 lies nearer 21:9 on a
  // log scale but nearer 16:9 by difference, and 123 × 100 nearer 3:2 by log but 1:1 by difference.
  it.each([
    [{ width: 1067, height: 600 }, "seedance-image", "16:9"],
    [{ width: 204, height: 100 }, "seedance-image", "16:9"],
    [{ width: 240, height: 100 }, "seedance-image", "21:9"],
    [{ width: 123, height: 100 }, "openai-image", "1:1"],
    [{ width: 126, height: 100 }, "openai-image", "3:2"],
    [{ width: 600, height: 1067 }, "openai-image", "2:3"],
    [{ width: 600, height: 1067 }, "gemini-image", "9:16"],
  ])("%j on %s asks for %s", (frame, protocol, expected) => {
    expect(expansionRequestSize(frame, protocol)).toBe(expected);
  });

  it.each([
    ["dall-e-2", ["1k"]],
    ["veveduda-image-g2-i2i", ["1k"]],
    ["dall-e-3", ["1k", "2k"]],
    ["gpt-image-1", ["1k", "2k", "4k"]],
  ])("%s offers %j", (model, expected) => {
    expect(expansionResolutions(model)).toEqual(expected);
  });
});

// The works library shows what the user asked for: the preset's text when the user wrote it, never the
// program's own expansion instruction.
describe("the prompt an expansion keeps in the works library", () => {
  const builtIn = builtinImageExpansionPreset();
  it.each([
    ["the built-in preset", builtIn, ""],
    ["an administrator's preset", { ...builtIn, id: "pushed", managedCode: "image-expansion", prompt: "向外扩展" }, ""],
    ["the built-in preset the user rewrote", { ...builtIn, prompt: " 向两侧延展成海滩 ", userModified: true }, "扩图：向两侧延展成海滩"],
    ["the user's own preset named 扩图", { ...builtIn, id: "mine", prompt: "补全天空" }, "扩图：补全天空"],
  ])("%s", (_, preset, kept) => {
    expect(expansionArchivePrompt(preset)).toBe(kept);
  });
});
