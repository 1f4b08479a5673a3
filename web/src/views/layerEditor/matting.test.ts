import { describe, expect, it } from "vitest";
import {
  classifyMap,
  cutObject,
  mapObjects,
  mapShapeRefusal,
  mattingPrompt,
  MATTING_TEXTS,
  outputConstraint,
  repaintMap,
  BUILTIN_MATTING_TEMPLATE,
} from "./matting";
import { filledPixels, type Pixels } from "./pixels";
import { pixelAt } from "./testPixels";

const YELLOW: [number, number, number, number] = [255, 255, 0, 255];

function paint(pixels: Pixels, rgba: number[], cells: [number, number][]): Pixels {
  for (const [x, y] of cells) pixels.data.set(rgba, (y * pixels.width + x) * 4);
  return pixels;
}

const block = (left: number, top: number, size: number): [number, number][] =>
  Array.from({ length: size * size }, (_, n) => [left + (n % size), top + Math.floor(n / size)]);

describe("classification", () => {
  it("assigns each pixel the nearest fixed colour and faint pixels to the background", () => {
    const map = filledPixels(4, 1, YELLOW);
    map.data.set([250, 10, 10, 255, 120, 0, 0, 255, 0, 0, 255, 15], 0);
    const classes = classifyMap(map);
    // Dark red is 物体10 (#800000), not 主体1; the faint blue pixel is background.
    expect(Array.from(classes.classes)).toEqual([0, 12, 3, 3]);
    expect(classes.matchRate).toBe(1);
  });

  it.each([
    [69, false],
    [70, true],
  ])("a map with %i % near its colours passes: %s", (matched, passes) => {
    const map = filledPixels(10, 10, [128, 128, 128, 255]);
    // The red pixel is one of the matched ones.
    paint(map, YELLOW, block(0, 0, 10).slice(0, matched - 1));
    paint(map, [255, 0, 0, 255], [[9, 9]]);
    const outcome = mapObjects(classifyMap(map), 1);
    if (passes) {
      expect(outcome).toBe(MATTING_TEXTS.noObjects);
    } else {
      expect(outcome).toBe(
        "AI 没有返回可用的纯色分区图：固定配色匹配率仅 69%，要求至少 70%。返回图可能仍是照片、黑白蒙版或使用了其他配色；请使用支持图片编辑的模型重试。原图层未修改。",
      );
    }
  });

  it("refuses a map without yellow or transparent pixels, and takes transparency as background", () => {
    const red = filledPixels(10, 10, [255, 0, 0, 255]);
    expect(mapObjects(classifyMap(red), 1)).toBe(MATTING_TEXTS.noBackground);
    paint(red, [0, 0, 0, 0], [[0, 0]]);
    expect(mapObjects(classifyMap(red), 1)).toEqual([0]);
  });

  it.each([
    ["15 red pixels", [255, 0, 0, 255], block(10, 10, 4).slice(0, 15), null],
    ["16 red pixels", [255, 0, 0, 255], block(10, 10, 4), 0],
    ["a 20-pixel orange line without core", [255, 128, 0, 255], Array.from({ length: 20 }, (_, i) => [100 + i, 50]), null],
    ["a 6 × 6 orange block with 4 core pixels", [255, 128, 0, 255], block(100, 100, 6), null],
    ["a 7 × 7 orange block with 9 core pixels", [255, 128, 0, 255], block(100, 100, 7), 6],
  ] as [string, number[], [number, number][], number | null][])("in a 1,000 × 1,000 map %s", (_, rgba, cells, object) => {
    const map = paint(filledPixels(1000, 1000, YELLOW), rgba, cells);
    expect(mapObjects(classifyMap(map), 1)).toEqual(object === null ? MATTING_TEXTS.noObjects : [object]);
  });

  it("keeps a layer for the map and one per object", () => {
    const map = paint(paint(filledPixels(40, 40, YELLOW), [255, 0, 0, 255], block(2, 2, 6)), [0, 0, 255, 255], block(20, 20, 6));
    const classes = classifyMap(map);
    expect(mapObjects(classes, 21)).toEqual([0, 1]);
    expect(mapObjects(classes, 22)).toBe("识别到 2 个物体，超过剩余图层容量；请先删除不需要的图层。");
  });

  it("repaints the map in pure colours and cuts one object out of the image", () => {
    const map = filledPixels(3, 1, [250, 250, 10, 255]);
    map.data.set([240, 20, 20, 255, 0, 0, 0, 0], 0);
    const classes = classifyMap(map);
    const repainted = repaintMap(classes, map);
    expect([pixelAt(repainted, 0, 0), pixelAt(repainted, 1, 0), pixelAt(repainted, 2, 0)]).toEqual([
      [255, 0, 0, 255],
      [0, 0, 0, 0],
      [255, 255, 0, 255],
    ]);
    const image = filledPixels(3, 1, [9, 8, 7, 255]);
    const cut = cutObject(image, classes, 0);
    expect([pixelAt(cut, 0, 0), pixelAt(cut, 1, 0), pixelAt(cut, 2, 0)]).toEqual([
      [9, 8, 7, 255],
      [9, 8, 7, 0],
      [9, 8, 7, 0],
    ]);
  });
});

describe("map shape and prompt", () => {
  it.each([
    [1000, 500, null],
    [1000, 520, "AI 返回的分区图画幅为 1000 × 520，与原图 2000 × 1000 不一致，未添加图层。"],
  ])("a %i × %i map for a 2,000 × 1,000 image", (width, height, refusal) => {
    expect(mapShapeRefusal(width, height, 2000, 1000)).toBe(refusal);
  });

  it("lists the sixteen colours in the constraint and keeps template and constraint within 2,000 characters", () => {
    const constraint = outputConstraint(640, 480);
    expect(constraint).toContain("固定配色：主体1 #FF0000；主体2 #0000FF；主体3 #00FF00；背景 #FFFF00；");
    expect(constraint).toContain("物体13 #008080。");
    expect(constraint).toContain("原图尺寸 640 × 480 像素；");
    expect(mattingPrompt("  ", 640, 480)).toBe(BUILTIN_MATTING_TEMPLATE + constraint);
    const long = mattingPrompt("抠".repeat(3000), 640, 480);
    expect(Array.from(long).length).toBe(2000);
    expect(long.endsWith(constraint)).toBe(true);
  });
});
