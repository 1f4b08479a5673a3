// The region of a local AI edit and what its distance field gives: the blend weights, the mask sent to the model
// and the context samples that the alignment compares.

import type { Pixels } from "./pixels";

export interface Point {
  x: number;
  y: number;
}

// 255 inside the region, 0 outside; one byte per pixel.
export interface RegionMask {
  width: number;
  height: number;
  inside: Uint8Array;
}

// Even-odd fill of a closed polygon, tested at pixel centres.
export function fillPolygon(width: number, height: number, points: readonly Point[]): RegionMask {
  const inside = new Uint8Array(width * height);
  if (points.length >= 3) {
    const crossings: number[] = [];
    for (let y = 0; y < height; y++) {
      const cy = y + 0.5;
      crossings.length = 0;
      for (let i = 0, j = points.length - 1; i < points.length; j = i++) {
        const a = points[i];
        const b = points[j];
        if (a.y > cy !== b.y > cy) crossings.push(a.x + ((cy - a.y) / (b.y - a.y)) * (b.x - a.x));
      }
      crossings.sort((p, q) => p - q);
      for (let k = 0; k + 1 < crossings.length; k += 2) {
        const from = Math.max(0, Math.ceil(crossings[k] - 0.5));
        const to = Math.min(width - 1, Math.ceil(crossings[k + 1] - 0.5) - 1);
        for (let x = from; x <= to; x++) inside[y * width + x] = 255;
      }
    }
  }
  return { width, height, inside };
}

export interface Box {
  left: number;
  top: number;
  // Exclusive: a single pixel at (3, 4) spans left 3, right 4.
  right: number;
  bottom: number;
}

// The bounding box of the pixels whose alpha reaches the threshold, or null when none does.
export function alphaBounds(pixels: Pixels, threshold: number): Box | null {
  let left = pixels.width;
  let top = pixels.height;
  let right = -1;
  let bottom = -1;
  for (let y = 0; y < pixels.height; y++) {
    for (let x = 0; x < pixels.width; x++) {
      if (pixels.data[(y * pixels.width + x) * 4 + 3] < threshold) continue;
      if (x < left) left = x;
      if (x > right) right = x;
      if (y < top) top = y;
      if (y > bottom) bottom = y;
    }
  }
  return right < 0 ? null : { left, top, right: right + 1, bottom: bottom + 1 };
}

// A doodle's box grows on every side by max(24, 0.22 × its larger span), with corners rounded by the same radius,
// so the model has room around a rough stroke to build a whole object.
export function doodleMargin(box: Box): number {
  return Math.max(24, 0.22 * Math.max(box.right - box.left, box.bottom - box.top));
}

export function doodleRegion(width: number, height: number, box: Box): RegionMask {
  const margin = doodleMargin(box);
  const inside = new Uint8Array(width * height);
  for (let y = 0; y < height; y++) {
    const cy = y + 0.5;
    const dy = cy < box.top ? box.top - cy : cy > box.bottom ? cy - box.bottom : 0;
    for (let x = 0; x < width; x++) {
      const cx = x + 0.5;
      const dx = cx < box.left ? box.left - cx : cx > box.right ? cx - box.right : 0;
      if (dx * dx + dy * dy <= margin * margin) inside[y * width + x] = 255;
    }
  }
  return { width, height, inside };
}

export function intersectRegions(a: RegionMask, b: RegionMask): RegionMask {
  const inside = new Uint8Array(a.inside.length);
  for (let i = 0; i < inside.length; i++) inside[i] = a.inside[i] && b.inside[i] ? 255 : 0;
  return { width: a.width, height: a.height, inside };
}

// Whether the region covers any pixel of the layer that is at least half opaque.
export function regionTouchesLayer(region: RegionMask, layer: Pixels): boolean {
  for (let i = 0; i < region.inside.length; i++) {
    if (region.inside[i] && layer.data[i * 4 + 3] >= 128) return true;
  }
  return false;
}

export function featherWidth(width: number, height: number): number {
  return Math.max(12, Math.min(64, Math.round(Math.max(width, height) / 64)));
}

// Every pixel's distance to the region (0 inside) by the two-pass chamfer transform with steps 1 and √2, capped.
export function chamferDistance(region: RegionMask, cap: number): Float32Array {
  const { width, height, inside } = region;
  const distance = new Float32Array(width * height);
  for (let i = 0; i < distance.length; i++) distance[i] = inside[i] ? 0 : cap;
  const diagonal = Math.SQRT2;
  for (let y = 0; y < height; y++) {
    const row = y * width;
    for (let x = 0; x < width; x++) {
      const i = row + x;
      let d = distance[i];
      if (d === 0) continue;
      if (x > 0) d = Math.min(d, distance[i - 1] + 1);
      if (y > 0) {
        d = Math.min(d, distance[i - width] + 1);
        if (x > 0) d = Math.min(d, distance[i - width - 1] + diagonal);
        if (x + 1 < width) d = Math.min(d, distance[i - width + 1] + diagonal);
      }
      distance[i] = d;
    }
  }
  for (let y = height - 1; y >= 0; y--) {
    const row = y * width;
    for (let x = width - 1; x >= 0; x--) {
      const i = row + x;
      let d = distance[i];
      if (d === 0) continue;
      if (x + 1 < width) d = Math.min(d, distance[i + 1] + 1);
      if (y + 1 < height) {
        d = Math.min(d, distance[i + width] + 1);
        if (x + 1 < width) d = Math.min(d, distance[i + width + 1] + diagonal);
        if (x > 0) d = Math.min(d, distance[i + width - 1] + diagonal);
      }
      distance[i] = d;
    }
  }
  return distance;
}

export interface RegionField {
  feather: number;
  // 0..255 per pixel: how much of the model's result the pixel takes.
  weights: Uint8Array;
  // 255 where the model may paint, 0 elsewhere.
  requestMask: Uint8Array;
  // Pixel indices (y × width + x) of the context samples.
  samples: Uint32Array;
}

export const CONTEXT_SAMPLE_TARGET = 1500;
const SAMPLE_BORDER = 8;

export function featherWeight(distance: number, feather: number): number {
  const s = Math.max(0, 1 - distance / feather);
  return Math.round(255 * s * s * (3 - 2 * s));
}

export function regionField(region: RegionMask): RegionField {
  const { width, height } = region;
  const feather = featherWidth(width, height);
  const distance = chamferDistance(region, feather + 40);
  const weights = new Uint8Array(width * height);
  const requestMask = new Uint8Array(width * height);
  for (let i = 0; i < distance.length; i++) {
    weights[i] = featherWeight(distance[i], feather);
    requestMask[i] = distance[i] < feather + 8 ? 255 : 0;
  }
  return { feather, weights, requestMask, samples: contextSamples(distance, width, height, feather) };
}

// Pixels in a ring just outside the feather, on a coarse grid and thinned to about 1,500: they show how the
// model's picture sits against the untouched source.
export function contextSamples(distance: Float32Array, width: number, height: number, feather: number): Uint32Array {
  const step = Math.max(1, Math.floor(Math.sqrt((width * height) / 12000)));
  const found: number[] = [];
  for (let y = SAMPLE_BORDER; y < height - SAMPLE_BORDER; y += step) {
    for (let x = SAMPLE_BORDER; x < width - SAMPLE_BORDER; x += step) {
      const d = distance[y * width + x];
      if (d >= feather + 16 && d < feather + 39) found.push(y * width + x);
    }
  }
  const keepEvery = Math.max(1, Math.ceil(found.length / CONTEXT_SAMPLE_TARGET));
  return Uint32Array.from(found.filter((_, index) => index % keepEvery === 0));
}
