import { describe, expect, it } from "vitest";
import { blendResult, chooseShift, colourOffsets, mergeLocalEdit, NO_SHIFT, shiftScores } from "./localMerge";
import { blankPixels, filledPixels, type Pixels } from "./pixels";
import { movedPixels, noisePixels, pixelAt } from "./testPixels";

// Every pixel at least 8 from the border of a square picture.
function innerSamples(size: number): Uint32Array {
  const found: number[] = [];
  for (let y = 8; y < size - 8; y++) for (let x = 8; x < size - 8; x++) found.push(y * size + x);
  return Uint32Array.from(found);
}

function stripes(size: number, period: number): Pixels {
  const pixels = blankPixels(size, size);
  for (let y = 0; y < size; y++) for (let x = 0; x < size; x++) pixels.data.set(x % period < period / 2 ? [240, 240, 240, 255] : [20, 20, 20, 255], (y * size + x) * 4);
  return pixels;
}

describe("alignment", () => {
  const source = noisePixels(40, 40);
  const samples = innerSamples(40);

  it("finds the shift that puts the result back over the source", () => {
    expect(chooseShift(shiftScores(source, movedPixels(source, 2, -1), samples))).toEqual({ dx: 2, dy: -1 });
    expect(chooseShift(shiftScores(source, movedPixels(source, -6, 6), samples))).toEqual({ dx: -6, dy: 6 });
  });

  it.each<[string, Pixels, Pixels]>([
    ["an identical result", source, source],
    ["a flat picture with too few textured samples", filledPixels(40, 40, [90, 90, 90, 255]), filledPixels(40, 40, [90, 90, 90, 255])],
    ["a repeating pattern that fits several shifts", stripes(40, 4), movedPixels(stripes(40, 4), 1, 0)],
    ["a result moved further than the search reaches", source, movedPixels(source, 9, 0)],
  ])("keeps no shift for %s", (_, from, result) => {
    expect(chooseShift(shiftScores(from, result, samples))).toEqual(NO_SHIFT);
  });

  it("scores shifts whose samples fall off the opaque result as infinite", () => {
    const holed = movedPixels(source, 0, 0);
    for (let y = 0; y < 40; y++) for (let x = 20; x < 40; x++) holed.data[(y * 40 + x) * 4 + 3] = 0;
    const scores = shiftScores(source, holed, samples)!;
    expect(scores[6 * 13 + 6]).toBe(0);
    expect(scores[6 * 13 + 12]).toBe(Number.POSITIVE_INFINITY);
  });
});

describe("colour offsets", () => {
  const samples = innerSamples(30);
  const source = filledPixels(30, 30, [100, 150, 200, 255]);

  it("takes the per-channel median of source − result", () => {
    const result = filledPixels(30, 30, [90, 160, 200, 255]);
    result.data.set([0, 0, 0, 255], (10 * 30 + 10) * 4);
    expect(colourOffsets(source, result, samples, NO_SHIFT)).toEqual([10, -10, 0]);
  });

  it.each<[string, number[], Uint32Array]>([
    ["an offset beyond ±32", [60, 150, 200], samples],
    ["fewer than 40 samples", [90, 150, 200], samples.subarray(0, 39)],
  ])("gives none for %s", (_, rgb, used) => {
    const result = filledPixels(30, 30, [rgb[0], rgb[1], rgb[2], 255]);
    expect(colourOffsets(source, result, used, NO_SHIFT)).toEqual([0, 0, 0]);
  });

  it("gives none when the samples disagree by more than 10", () => {
    const result = filledPixels(30, 30, [90, 150, 200, 255]);
    Array.from(samples).forEach((index, n) => {
      if (n % 2 === 0) result.data[index * 4] = 130;
    });
    // Half the samples say +10, half −30: the median is −10 and the deviations from it are 20.
    expect(colourOffsets(source, result, samples, NO_SHIFT)[0]).toBe(0);
  });
});

describe("blend", () => {
  it.each<[string, number[], number[], number, number[]]>([
    ["full weight takes the result", [200, 0, 0, 255], [0, 0, 200, 255], 255, [0, 0, 200, 255]],
    ["no weight keeps the source", [200, 0, 0, 255], [0, 0, 200, 255], 0, [200, 0, 0, 255]],
    ["half weight mixes", [200, 0, 0, 255], [0, 0, 200, 255], 128, [100, 0, 100, 255]],
    ["a transparent source lends no colour", [255, 255, 255, 0], [0, 100, 0, 255], 128, [0, 100, 0, 128]],
    ["a transparent result lends no colour", [10, 20, 30, 255], [250, 250, 250, 0], 255, [0, 0, 0, 0]],
  ])("%s", (_, from, over, weight, expected) => {
    const source = filledPixels(1, 1, from as [number, number, number, number]);
    const result = filledPixels(1, 1, over as [number, number, number, number]);
    expect(pixelAt(blendResult(source, result, Uint8Array.of(weight), NO_SHIFT, [0, 0, 0]), 0, 0)).toEqual(expected);
  });

  it("takes the shifted result plus the offsets, and the unshifted pixel where the shift leaves the picture", () => {
    const source = filledPixels(3, 1, [0, 0, 0, 255]);
    const result = blankPixels(3, 1);
    result.data.set([10, 10, 10, 255, 20, 20, 20, 255, 250, 30, 30, 255]);
    const merged = blendResult(source, result, Uint8Array.of(255, 255, 255), { dx: 1, dy: 0 }, [10, 0, -40]);
    expect([pixelAt(merged, 0, 0), pixelAt(merged, 1, 0), pixelAt(merged, 2, 0)]).toEqual([
      [30, 20, 0, 255],
      [255, 30, 0, 255],
      [255, 30, 0, 255],
    ]);
  });

  it("merges a moved and tinted answer back into place", () => {
    const source = noisePixels(40, 40);
    const answer = movedPixels(source, 1, 2);
    for (let i = 0; i < answer.data.length; i += 4) answer.data[i + 1] = Math.max(0, answer.data[i + 1] - 5);
    const weights = new Uint8Array(1600).fill(255);
    const samples = Uint32Array.from(Array.from({ length: 24 * 24 }, (_, n) => (8 + Math.floor(n / 24)) * 40 + 8 + (n % 24)));
    const { shift, offsets, merged } = mergeLocalEdit(source, answer, weights, samples);
    expect(shift).toEqual({ dx: 1, dy: 2 });
    expect(offsets).toEqual([0, 5, 0]);
    expect(pixelAt(merged, 20, 20)).toEqual(pixelAt(source, 20, 20).map((v, c) => (c === 1 && v < 5 ? 5 : v)));
  });
});
