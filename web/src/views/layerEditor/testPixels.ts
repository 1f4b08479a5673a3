// Small deterministic pictures for the pixel tests.

import { blankPixels, type Pixels } from "./pixels";

// Opaque grey-level noise from a fixed linear congruential sequence: textured everywhere, never periodic.
export function noisePixels(width: number, height: number, seed = 7): Pixels {
  const pixels = blankPixels(width, height);
  let state = seed;
  for (let i = 0; i < width * height; i++) {
    state = (state * 1103515245 + 12345) >>> 0;
    const value = (state >>> 16) & 255;
    pixels.data.set([value, (value * 3) & 255, 255 - value, 255], i * 4);
  }
  return pixels;
}

// The picture moved so that moved(x, y) = source(x − dx, y − dy); uncovered pixels repeat the nearest edge.
export function movedPixels(source: Pixels, dx: number, dy: number): Pixels {
  const moved = blankPixels(source.width, source.height);
  for (let y = 0; y < source.height; y++) {
    for (let x = 0; x < source.width; x++) {
      const sx = Math.min(source.width - 1, Math.max(0, x - dx));
      const sy = Math.min(source.height - 1, Math.max(0, y - dy));
      moved.data.set(source.data.subarray((sy * source.width + sx) * 4, (sy * source.width + sx) * 4 + 4), (y * source.width + x) * 4);
    }
  }
  return moved;
}

export function pixelAt(pixels: Pixels, x: number, y: number): number[] {
  const at = (y * pixels.width + x) * 4;
  return Array.from(pixels.data.subarray(at, at + 4));
}
