// Putting a model's answer back into the layer: find the small shift that lines it up with the source, the colour
// offset between them, and mix it in through the feathered weights.

import { luminanceAt, median, mixPixel, type Pixels } from "./pixels";

export interface Shift {
  dx: number;
  dy: number;
}

export const NO_SHIFT: Shift = { dx: 0, dy: 0 };
const SEARCH_RADIUS = 6;
const MIN_SAMPLES = 40;
const MIN_SOURCE_GRADIENT = 12;

function opaque(pixels: Pixels, x: number, y: number): boolean {
  return x >= 0 && y >= 0 && x < pixels.width && y < pixels.height && pixels.data[(y * pixels.width + x) * 4 + 3] === 255;
}

function gradients(pixels: Pixels, x: number, y: number): [number, number] {
  return [luminanceAt(pixels, x + 1, y) - luminanceAt(pixels, x - 1, y), luminanceAt(pixels, x, y + 1) - luminanceAt(pixels, x, y - 1)];
}

function inner(pixels: Pixels, x: number, y: number): boolean {
  return x >= 1 && y >= 1 && x + 1 < pixels.width && y + 1 < pixels.height;
}

// The score of every shift from −6 to 6 (row by row, dy outer), or null when too few textured samples exist.
export function shiftScores(source: Pixels, result: Pixels, samples: Uint32Array): Float64Array | null {
  const textured: [number, number, number, number][] = [];
  for (const index of samples) {
    const x = index % source.width;
    const y = Math.floor(index / source.width);
    if (!inner(source, x, y) || !opaque(source, x, y) || !opaque(result, x, y)) continue;
    const [gx, gy] = gradients(source, x, y);
    if (Math.abs(gx) + Math.abs(gy) > MIN_SOURCE_GRADIENT) textured.push([x, y, gx, gy]);
  }
  if (textured.length < MIN_SAMPLES) return null;
  const side = 2 * SEARCH_RADIUS + 1;
  const scores = new Float64Array(side * side);
  for (let dy = -SEARCH_RADIUS; dy <= SEARCH_RADIUS; dy++) {
    for (let dx = -SEARCH_RADIUS; dx <= SEARCH_RADIUS; dx++) {
      let total = 0;
      let counted = 0;
      for (const [x, y, gx, gy] of textured) {
        const sx = x + dx;
        const sy = y + dy;
        if (!inner(result, sx, sy) || !opaque(result, sx, sy)) continue;
        const [rx, ry] = gradients(result, sx, sy);
        total += Math.min(100, Math.abs(gx - rx) + Math.abs(gy - ry));
        counted++;
      }
      const slot = (dy + SEARCH_RADIUS) * side + dx + SEARCH_RADIUS;
      scores[slot] = counted < 0.9 * textured.length ? Number.POSITIVE_INFINITY : total / counted;
    }
  }
  return scores;
}

// The lowest-scoring shift, kept only when it is clearly and uniquely better than none.
export function chooseShift(scores: Float64Array | null): Shift {
  if (!scores) return NO_SHIFT;
  const side = 2 * SEARCH_RADIUS + 1;
  const unshifted = scores[SEARCH_RADIUS * side + SEARCH_RADIUS];
  let bestSlot = 0;
  for (let slot = 1; slot < scores.length; slot++) if (scores[slot] < scores[bestSlot]) bestSlot = slot;
  const best = scores[bestSlot];
  if (!Number.isFinite(best) || best > 15 || best > unshifted - 3 || best > 0.65 * unshifted) return NO_SHIFT;
  for (let slot = 0; slot < scores.length; slot++) {
    if (slot !== bestSlot && scores[slot] <= best + 0.5) return NO_SHIFT;
  }
  return { dx: (bestSlot % side) - SEARCH_RADIUS, dy: Math.floor(bestSlot / side) - SEARCH_RADIUS };
}

export type ColourOffsets = [number, number, number];

// Per channel, the median of source − shifted result over the samples both show opaque; trusted only when enough
// samples agree and the offset is modest.
export function colourOffsets(source: Pixels, result: Pixels, samples: Uint32Array, shift: Shift): ColourOffsets {
  const differences: number[][] = [[], [], []];
  for (const index of samples) {
    const x = index % source.width;
    const y = Math.floor(index / source.width);
    if (!opaque(source, x, y) || !opaque(result, x + shift.dx, y + shift.dy)) continue;
    const s = index * 4;
    const r = ((y + shift.dy) * result.width + x + shift.dx) * 4;
    for (let c = 0; c < 3; c++) differences[c].push(source.data[s + c] - result.data[r + c]);
  }
  if (differences[0].length < MIN_SAMPLES) return [0, 0, 0];
  return differences.map((values) => {
    const middle = median(values);
    const spread = median(values.map((value) => Math.abs(value - middle)));
    return spread <= 10 && Math.abs(middle) <= 32 ? middle : 0;
  }) as ColourOffsets;
}

// Inside the weights, each pixel takes the shifted result (the unshifted one where the shift leaves the picture)
// plus the offsets, mixed with the source; elsewhere the source stays as it is.
export function blendResult(source: Pixels, result: Pixels, weights: Uint8Array, shift: Shift, offsets: ColourOffsets): Pixels {
  const { width, height } = source;
  const out = new Uint8ClampedArray(source.data);
  const taken: [number, number, number, number] = [0, 0, 0, 0];
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const i = y * width + x;
      const weight = weights[i];
      if (weight === 0) continue;
      const sx = x + shift.dx;
      const sy = y + shift.dy;
      const from = sx >= 0 && sy >= 0 && sx < width && sy < height ? (sy * width + sx) * 4 : i * 4;
      for (let c = 0; c < 3; c++) taken[c] = Math.min(255, Math.max(0, result.data[from + c] + offsets[c]));
      taken[3] = result.data[from + 3];
      mixPixel(source.data, i * 4, taken, weight / 255, out, i * 4);
    }
  }
  return { width, height, data: out };
}

export interface LocalMerge {
  shift: Shift;
  offsets: ColourOffsets;
  merged: Pixels;
}

export function mergeLocalEdit(source: Pixels, result: Pixels, weights: Uint8Array, samples: Uint32Array): LocalMerge {
  const shift = chooseShift(shiftScores(source, result, samples));
  const offsets = colourOffsets(source, result, samples, shift);
  return { shift, offsets, merged: blendResult(source, result, weights, shift, offsets) };
}
