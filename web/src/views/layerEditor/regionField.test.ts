import { describe, expect, it } from "vitest";
import {
  alphaBounds,
  chamferDistance,
  contextSamples,
  doodleMargin,
  doodleRegion,
  featherWeight,
  featherWidth,
  fillPolygon,
  regionField,
  regionTouchesLayer,
  type RegionMask,
} from "./regionField";
import { blankPixels, filledPixels } from "./pixels";

function regionOf(width: number, height: number, insideAt: number[]): RegionMask {
  const inside = new Uint8Array(width * height);
  for (const index of insideAt) inside[index] = 255;
  return { width, height, inside };
}

describe("chamfer distance", () => {
  it("counts straight steps as 1 and diagonal steps as √2, capped", () => {
    expect(Array.from(chamferDistance(regionOf(6, 1, [0]), 4))).toEqual([0, 1, 2, 3, 4, 4]);
    const square = chamferDistance(regionOf(3, 3, [4]), 100);
    expect(Array.from(square)).toEqual([Math.fround(Math.SQRT2), 1, Math.fround(Math.SQRT2), 1, 0, 1, Math.fround(Math.SQRT2), 1, Math.fround(Math.SQRT2)]);
    // A knight's move away: one diagonal and one straight step.
    expect(chamferDistance(regionOf(3, 2, [0]), 100)[5]).toBeCloseTo(1 + Math.SQRT2, 5);
  });

  it("reaches pixels above and to the right through the backward pass", () => {
    expect(Array.from(chamferDistance(regionOf(3, 3, [8]), 100)).map((d) => Math.round(d * 1000) / 1000)).toEqual([
      2.828, 2.414, 2, 2.414, 1.414, 1, 2, 1, 0,
    ]);
  });
});

describe("feather", () => {
  it.each([
    [100, 100, 12],
    [2000, 1000, 31],
    [4096, 10, 64],
    [9000, 1, 64],
  ])("a %i × %i layer feathers by %i", (width, height, feather) => {
    expect(featherWidth(width, height)).toBe(feather);
  });

  it.each([
    [0, 255],
    [3, 215],
    [6, 128],
    [12, 0],
    [30, 0],
  ])("distance %f gives weight %i with a 12-pixel feather", (distance, weight) => {
    expect(featherWeight(distance, 12)).toBe(weight);
  });

  it("makes the request mask white up to 8 pixels beyond the feather", () => {
    const field = regionField(regionOf(40, 1, [0]));
    expect(field.feather).toBe(12);
    expect(field.requestMask[19]).toBe(255);
    expect(field.requestMask[20]).toBe(0);
    expect(field.weights[0]).toBe(255);
    expect(field.weights[12]).toBe(0);
  });
});

describe("context samples", () => {
  const feather = 12;

  it("keeps grid pixels of the ring 16 to 39 beyond the feather and at least 8 from the border", () => {
    const width = 20;
    const distance = new Float32Array(width * width).fill(feather + 16);
    distance[9 * width + 9] = feather + 15.5;
    distance[10 * width + 10] = feather + 39;
    const samples = Array.from(contextSamples(distance, width, width, feather)).map((i) => [i % width, Math.floor(i / width)]);
    expect(samples).toEqual([
      [8, 8], [9, 8], [10, 8], [11, 8],
      [8, 9], [10, 9], [11, 9],
      [8, 10], [9, 10], [11, 10],
      [8, 11], [9, 11], [10, 11], [11, 11],
    ]);
  });

  it("walks a coarser grid on large layers and thins to about 1,500", () => {
    const width = 400;
    const distance = new Float32Array(width * width).fill(feather + 20);
    const samples = contextSamples(distance, width, width, feather);
    // Grid step 3 gives 128 × 128 pixels; every 11th is kept.
    expect(samples.length).toBe(1490);
    expect([samples[0] % width, Math.floor(samples[0] / width)]).toEqual([8, 8]);
    expect([samples[1] % width, Math.floor(samples[1] / width)]).toEqual([41, 8]);
  });
});

describe("regions", () => {
  it("fills a polygon at pixel centres", () => {
    const square = fillPolygon(6, 6, [
      { x: 1, y: 1 },
      { x: 4, y: 1 },
      { x: 4, y: 4 },
      { x: 1, y: 4 },
    ]);
    const rows = Array.from({ length: 6 }, (_, y) => Array.from(square.inside.subarray(y * 6, y * 6 + 6), (v) => (v ? 1 : 0)).join(""));
    expect(rows).toEqual(["000000", "011100", "011100", "011100", "000000", "000000"]);
    expect(fillPolygon(4, 4, [{ x: 0, y: 0 }, { x: 4, y: 4 }]).inside.every((v) => v === 0)).toBe(true);
  });

  it.each([
    [{ left: 10, top: 10, right: 50, bottom: 20 }, 24],
    [{ left: 0, top: 0, right: 500, bottom: 100 }, 110],
  ])("grows a doodle box %o by %f", (box, margin) => {
    expect(doodleMargin(box)).toBeCloseTo(margin, 9);
  });

  it("rounds the grown doodle's corners", () => {
    const region = doodleRegion(80, 80, { left: 30, top: 30, right: 31, bottom: 31 });
    const at = (x: number, y: number) => region.inside[y * 80 + x] === 255;
    expect([at(54, 30), at(55, 30), at(30, 6), at(30, 5)]).toEqual([true, false, true, false]);
    // 23.5 both ways is 33 from the box: outside the rounded corner though inside the square.
    expect(at(54, 54)).toBe(false);
    expect(at(46, 46)).toBe(true);
  });

  it("finds the doodle's pixels by alpha 8 and tells whether a region meets the layer", () => {
    const ink = blankPixels(5, 5);
    ink.data[(1 * 5 + 2) * 4 + 3] = 7;
    expect(alphaBounds(ink, 8)).toBeNull();
    ink.data[(3 * 5 + 1) * 4 + 3] = 8;
    expect(alphaBounds(ink, 8)).toEqual({ left: 1, top: 3, right: 2, bottom: 4 });

    const layer = blankPixels(2, 1);
    layer.data[3] = 127;
    layer.data[7] = 128;
    expect(regionTouchesLayer(regionOf(2, 1, [0]), layer)).toBe(false);
    expect(regionTouchesLayer(regionOf(2, 1, [1]), layer)).toBe(true);
    expect(regionTouchesLayer(regionOf(2, 1, [0]), filledPixels(2, 1, [0, 0, 0, 255]))).toBe(true);
  });
});
