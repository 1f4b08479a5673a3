import { describe, expect, it } from "vitest";
import { cropPlan, generationMask, planWeights, PLAN_REFUSAL, type CropPlan } from "./cropPlan";
import { alignEdge, blendExpansion, edgeSamples } from "./cropMerge";
import { expansionPrompt, expansionResultRefusal, rewrittenPreset, CROP_TEXTS, defaultResolution, offeredResolutions } from "./cropRequest";
import { blankPixels, filledPixels, type Pixels } from "./pixels";
import { noisePixels, pixelAt } from "./testPixels";

const plan = (width: number, height: number, frame: { x: number; y: number; width: number; height: number }, protocol = "gemini-image") =>
  cropPlan(width, height, frame, protocol) as CropPlan;

describe("crop plan", () => {
  it.each([
    [3000, 200, 1500],
    [3000, 1000, 1500],
    [400, 1000, 400],
    [1000, 900, 768],
    [1000, 600, 600],
    [100, 30, 100],
  ])("a %i-wide content extended right by %i sends a strip of %i", (width, extension, strip) => {
    const p = plan(width, 500, { x: 0, y: 0, width: width + extension, height: 500 });
    expect(p.sourceStrip).toEqual({ x: width - strip, y: 0, width: strip, height: 500 });
    expect(p.target).toEqual({ x: width - strip, y: 0, width: strip + extension, height: 500 });
  });

  it("keeps the whole content as context when two sides grow", () => {
    const p = plan(300, 200, { x: -50, y: -20, width: 350, height: 220 });
    expect(p.sides).toEqual(["left", "top"]);
    expect(p.sourceStrip).toEqual({ x: 0, y: 0, width: 300, height: 200 });
    expect(p.target).toEqual({ x: -50, y: -20, width: 350, height: 220 });
  });

  it.each([
    [2000, 1000, 25, 100],
    [100, 100, 3, 32],
    [30, 10, 1, 3],
  ])("a strip of %i × %i blends over %i and generates over %i", (width, height, blend, generation) => {
    const p = plan(width, height, { x: -10, y: -10, width: width + 20, height: height + 20 });
    expect([p.blendWidth, p.generationWidth]).toEqual([blend, generation]);
  });

  it.each([
    ["openai-image", "3:2", { x: -50, y: 0, width: 1500, height: 1000 }],
    ["gemini-image", "4:3", { x: 0, y: -25, width: 1400, height: 1050 }],
  ])("over %s a 1,400 × 1,000 target is asked as %s", (protocol, ratio, request) => {
    const p = plan(1000, 1000, { x: -200, y: 0, width: 1400, height: 1000 }, protocol);
    // The left strip and its extension form the target here.
    const shifted = { ...request, x: request.x - 200 };
    expect(p.target).toEqual({ x: -200, y: 0, width: 1400, height: 1000 });
    expect([p.ratio.text, p.request]).toEqual([ratio, shifted]);
  });

  it.each([
    { x: 1, y: 0, width: 100, height: 100 },
    { x: 0, y: 0, width: 100, height: 100 },
    { x: 0, y: 0, width: 4097, height: 100 },
    { x: 0, y: 0, width: 120.5, height: 100 },
  ])("refuses the frame %o around a 100 × 100 content", (frame) => {
    expect(cropPlan(100, 100, frame, "gemini-image")).toBe(PLAN_REFUSAL);
  });

  it("weighs nothing outside the frame, everything outside the content, and falls off inside it", () => {
    const p = plan(2000, 1000, { x: 0, y: 0, width: 2100, height: 1000 });
    expect(planWeights(p, 2050, 10)).toEqual({ generation: 1, blend: 1 });
    expect(planWeights(p, 2150, 10)).toEqual({ generation: 0, blend: 0 });
    const inside = planWeights(p, 1999 - 10, 10);
    expect(inside.blend).toBeCloseTo(0.648, 9);
    expect(inside.generation).toBeCloseTo(1 - 0.1 * 0.1 * (3 - 0.2), 9);
    expect(planWeights(p, 1000, 10)).toEqual({ generation: 0, blend: 0 });
  });

  it("paints the generation mask grey over the request rectangle", () => {
    const p = plan(8, 4, { x: 0, y: 0, width: 10, height: 4 });
    const mask = generationMask(p);
    // Content row 1 is request row 3 of the 21 × 9 request; the frame's columns 0..9 are request columns 5..14.
    const greys = Array.from({ length: p.request.width }, (_, column) => mask[(3 * p.request.width + column) * 4]);
    expect([p.ratio.text, p.request, p.generationWidth]).toEqual(["21:9", { x: -5, y: -2, width: 21, height: 9 }, 2]);
    expect(greys).toEqual([0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 128, 255, 255, 255, 0, 0, 0, 0, 0, 0]);
  });
});

describe("expansion texts", () => {
  it("offers resolutions by model and falls back to the last offered", () => {
    expect([offeredResolutions("dall-e-2"), offeredResolutions("dall-e-3"), offeredResolutions("veveduda-image-g2-x")]).toEqual([["1k"], ["1k", "2k"], ["1k"]]);
    expect([defaultResolution("veveduda-image-g2-x"), defaultResolution("gpt-image-1")]).toEqual(["1k", "2k"]);
  });

  it("rewrites the red-mark wording of a preset and cuts it to 900 characters", () => {
    expect(rewrittenPreset("对红色区域进行补全，纯红色标注的空白区域，红色标注，红色标记")).toBe("对扩展区域进行补全，白色蒙版区域，蒙版，蒙版标记");
    expect(Array.from(rewrittenPreset("扩".repeat(950))).length).toBe(900);
  });

  it("names the strip and the target inside the request", () => {
    const p = plan(1000, 1000, { x: -200, y: 0, width: 1400, height: 1000 });
    const lines = expansionPrompt(p, "gemini-image", "保持").split("\n");
    expect(lines).toHaveLength(6);
    expect(lines[1].startsWith("输出画布 1400×1050；图1内已有照片矩形左上角 (200,25)，大小 1000×1000。")).toBe(true);
    expect(lines[3].startsWith("图1中实际取用范围：左上角 (0,25)，大小 1400×1000。")).toBe(true);
    expect(lines[5]).toBe("补充场景要求（如与蒙版区域或过渡区规则冲突，以上规则优先）：保持");
    expect(expansionPrompt(p, "seedance-json-image", "保持").endsWith("补充场景要求：保持")).toBe(true);
  });

  it("refuses answers of no size or of another shape than asked", () => {
    const p = plan(1000, 1000, { x: -200, y: 0, width: 1400, height: 1000 });
    expect(expansionResultRefusal(p, 0, 10)).toBe(CROP_TEXTS.noSize);
    expect(expansionResultRefusal(p, 1400, 1050 * 1.04)).toBe(CROP_TEXTS.wrongShape);
    expect(expansionResultRefusal(p, 2800, 2100)).toBeNull();
  });
});

// A result as the model would paint it: the content where it was (moved by dx), something opaque beyond.
function answerFor(p: CropPlan, content: Pixels, dx: number): Pixels {
  const answer = filledPixels(p.target.width, p.target.height, [30, 60, 90, 255]);
  for (let y = 0; y < p.target.height; y++) {
    for (let x = 0; x < p.target.width; x++) {
      const cx = x + p.target.x - dx;
      const cy = y + p.target.y;
      if (cx < 0 || cy < 0 || cx >= content.width || cy >= content.height) continue;
      answer.data.set(content.data.subarray((cy * content.width + cx) * 4, (cy * content.width + cx) * 4 + 4), (y * p.target.width + x) * 4);
    }
  }
  return answer;
}

describe("edge alignment", () => {
  const content = noisePixels(200, 120);
  const p = plan(200, 120, { x: 0, y: 0, width: 300, height: 120 });

  it("finds the shift of an answer that moved the content", () => {
    expect(alignEdge(p, content, answerFor(p, content, -2), "right")).toEqual({ side: "right", dx: -2, dy: 0 });
  });

  it("finds half a pixel between whole shifts on a smooth picture", () => {
    const wave = (x: number, y: number) => [128 + 100 * Math.sin(x / 3 + y / 7), 128 + 100 * Math.cos(x / 4 - y / 5), 128 + 80 * Math.sin((x + y) / 6), 255];
    const smooth = blankPixels(200, 120);
    for (let y = 0; y < 120; y++) for (let x = 0; x < 200; x++) smooth.data.set(wave(x, y), (y * 200 + x) * 4);
    const answer = blankPixels(p.target.width, p.target.height);
    for (let y = 0; y < answer.height; y++) for (let x = 0; x < answer.width; x++) answer.data.set(wave(x + p.target.x + 1.5, y), (y * answer.width + x) * 4);
    expect(alignEdge(p, smooth, answer, "right")).toEqual({ side: "right", dx: -1.5, dy: 0 });
  });

  it.each([
    ["an answer that kept the content in place", () => answerFor(p, content, 0)],
    ["an answer transparent at the edge", () => blankPixels(p.target.width, p.target.height)],
  ])("leaves the edge alone for %s", (_, answer) => {
    expect(alignEdge(p, content, answer(), "right")).toBeNull();
  });

  it.each([
    ["a flat content", filledPixels(200, 120, [80, 80, 80, 255]), 300],
    ["a generated area under 8 pixels", noisePixels(200, 120), 207],
    ["a content too narrow for 12 pixels of depth", noisePixels(35, 120), 135],
  ])("takes no samples for %s", (_, picture, frameWidth) => {
    const narrow = plan(picture.width, 120, { x: 0, y: 0, width: frameWidth, height: 120 });
    expect(edgeSamples(narrow, picture, "right")).toBeNull();
  });
});

describe("expansion blend", () => {
  it("keeps the content, takes the answer beyond it, and mixes only the edge band", () => {
    const content = filledPixels(4, 2, [200, 0, 0, 255]);
    const p = plan(4, 2, { x: 0, y: 0, width: 6, height: 2 });
    const answer = filledPixels(p.target.width, p.target.height, [0, 0, 200, 255]);
    const merged = blendExpansion(p, content, answer, []);
    expect([merged.width, merged.height]).toEqual([6, 2]);
    expect(Array.from({ length: 6 }, (_, x) => pixelAt(merged, x, 1))).toEqual([
      [200, 0, 0, 255],
      [200, 0, 0, 255],
      [200, 0, 0, 255],
      [0, 0, 200, 255],
      [0, 0, 200, 255],
      [0, 0, 200, 255],
    ]);
  });

  it("samples the answer through an edge's shift near that edge", () => {
    const content = noisePixels(200, 120);
    const p = plan(200, 120, { x: 0, y: 0, width: 300, height: 120 });
    const answer = answerFor(p, content, -2);
    const merged = blendExpansion(p, content, answer, [{ side: "right", dx: -2, dy: 0 }]);
    // At the edge, mid-span, the shift applies in full and the merged pixel is the content's own.
    expect(pixelAt(merged, 199, 60)).toEqual(pixelAt(content, 199, 60));
    // Far out in the new area the shift has faded and the answer is taken as painted.
    expect(pixelAt(merged, 299, 60)).toEqual(pixelAt(answer, 299, 60));
  });
});
