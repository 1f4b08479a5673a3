import { describe, expect, it } from "vitest";
import { dragCropFrame, presetRatio, ratioFrameAround, ratioFrameWithin, type CropHandle } from "./cropFrame";

const canvas = { width: 1000, height: 600 };
const start = { x: 100, y: 100, width: 400, height: 300 };
const rect = (x: number, y: number, width: number, height: number) => ({ x, y, width, height });

describe("ratio presets", () => {
  it.each([
    ["free", null],
    ["16:9", 16 / 9],
    ["3:4", 0.75],
    ["0:4", null],
  ])("%s holds the ratio %s", (preset, ratio) => {
    expect(presetRatio(preset)).toBe(ratio);
  });

  it.each([
    ["free", rect(0, 0, 1000, 600)],
    ["1:1", rect(200, 0, 600, 600)],
    ["16:9", rect(0, 18, 1000, 563)],
    ["9:16", rect(331, 0, 338, 600)],
  ])("fits %s inside the canvas", (preset, expected) => {
    expect(ratioFrameWithin(1000, 600, preset)).toEqual(expected);
  });

  it.each([
    [1000, 600, "1:1", rect(0, -200, 1000, 1000)],
    [1000, 600, "9:16", rect(0, -589, 1000, 1778)],
    [4000, 1000, "9:16", null],
    [1000, 600, "free", rect(0, 0, 1000, 600)],
  ])("fits %i×%i %s around the canvas", (width, height, preset, expected) => {
    expect(ratioFrameAround(width, height, preset)).toEqual(expected);
  });
});

describe("dragging the crop frame", () => {
  it.each<[string, CropHandle, number, number, ReturnType<typeof rect>]>([
    ["the east edge outwards", "e", 50.4, 999, rect(100, 100, 450, 300)],
    ["the west edge past the canvas", "w", -150, 0, rect(-50, 100, 550, 300)],
    ["the north-west corner", "nw", 30, -40, rect(130, 60, 370, 340)],
    ["the south edge", "s", 0, 60, rect(100, 100, 400, 360)],
    ["the body", "body", -30, 25, rect(70, 125, 400, 300)],
    // Snapping within reach of the canvas edges.
    ["the east edge near the canvas's right", "e", 495, 0, rect(100, 100, 900, 300)],
    ["the north edge near the canvas's top", "n", 0, -94, rect(100, 0, 400, 400)],
    ["the body near the left edge", "body", -96, 0, rect(0, 100, 400, 300)],
    ["the body's right edge near the canvas's right", "body", 496, 0, rect(600, 100, 400, 300)],
    // Sides stay between 1 and 4,096 and the edges never cross.
    ["the east edge past the west one", "e", -600, 0, rect(100, 100, 1, 300)],
    ["the west edge past the east one", "w", 700, 0, rect(499, 100, 1, 300)],
    ["the south edge far away", "s", 0, 9000, rect(100, 100, 400, 4096)],
  ])("%s", (_, handle, dx, dy, expected) => {
    expect(dragCropFrame({ start, handle, dx, dy, canvas, ratio: null, snapReach: 8 })).toEqual(expected);
  });

  it("snaps nothing with no reach (Alt held)", () => {
    expect(dragCropFrame({ start, handle: "e", dx: 495, dy: 0, canvas, ratio: null, snapReach: 0 })).toEqual(rect(100, 100, 895, 300));
  });

  it.each<[string, CropHandle, number, number, ReturnType<typeof rect>]>([
    // 4:3 held. A corner follows the side the pointer changed more, the opposite corner stays.
    ["the south-east corner wider", "se", 100, 10, rect(100, 100, 500, 375)],
    ["the south-east corner taller", "se", 10, 75, rect(100, 100, 500, 375)],
    ["the north-west corner inwards", "nw", 200, 0, rect(300, 250, 200, 150)],
    // A side handle keeps the centre line across it.
    ["the east edge", "e", 100, 0, rect(100, 63, 500, 375)],
    ["the north edge", "n", 0, -75, rect(50, 25, 500, 375)],
    // Held at the size limit, the ratio stays.
    ["the east edge far away", "e", 9000, 0, rect(100, -1286, 4096, 3072)],
  ])("with the ratio held: %s", (_, handle, dx, dy, expected) => {
    expect(dragCropFrame({ start, handle, dx, dy, canvas, ratio: 4 / 3, snapReach: 8 })).toEqual(expected);
  });
});
