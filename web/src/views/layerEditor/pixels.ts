// RGBA pictures as plain typed arrays, so the pixel rooms run the same in the page, in the worker and in tests.

export interface Pixels {
  width: number;
  height: number;
  // Four bytes per pixel, rows top to bottom, red first.
  data: Uint8ClampedArray;
}

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export function blankPixels(width: number, height: number): Pixels {
  return { width, height, data: new Uint8ClampedArray(width * height * 4) };
}

export function filledPixels(width: number, height: number, rgba: readonly [number, number, number, number]): Pixels {
  const pixels = blankPixels(width, height);
  for (let i = 0; i < pixels.data.length; i += 4) pixels.data.set(rgba, i);
  return pixels;
}

export function alphaAt(pixels: Pixels, x: number, y: number): number {
  return pixels.data[(y * pixels.width + x) * 4 + 3];
}

// Luminance weighted the cheap way: (R + 2G + B) / 4.
export function luminanceAt(pixels: Pixels, x: number, y: number): number {
  const i = (y * pixels.width + x) * 4;
  return (pixels.data[i] + 2 * pixels.data[i + 1] + pixels.data[i + 2]) / 4;
}

export function smoothstep(t: number): number {
  const clamped = Math.min(1, Math.max(0, t));
  return clamped * clamped * (3 - 2 * clamped);
}

// Mixes `over` into `base` by m (0 keeps base, 1 takes over), weighting each colour by its alpha so a transparent
// side lends no colour.
export function mixPixel(
  base: ArrayLike<number>,
  baseAt: number,
  over: readonly [number, number, number, number],
  m: number,
  out: Uint8ClampedArray,
  outAt: number,
): void {
  const baseAlpha = base[baseAt + 3];
  const alpha = baseAlpha * (1 - m) + over[3] * m;
  for (let c = 0; c < 3; c++) {
    out[outAt + c] = alpha === 0 ? 0 : Math.round((base[baseAt + c] * baseAlpha * (1 - m) + over[c] * over[3] * m) / alpha);
  }
  out[outAt + 3] = Math.round(alpha);
}

// The median of a list (the mean of the middle two for an even count); NaN for an empty list.
export function median(values: number[]): number {
  if (values.length === 0) return Number.NaN;
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 === 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

export interface RatioChoice {
  text: string;
  width: number;
  height: number;
}

export function ratioChoices(texts: readonly string[]): RatioChoice[] {
  return texts.map((text) => {
    const [width, height] = text.split(":").map(Number);
    return { text, width, height };
  });
}

// The ratio closest to the shape by |log|, the earlier one on a tie.
export function closestRatio(choices: readonly RatioChoice[], width: number, height: number): RatioChoice {
  const shape = width / height;
  let best = choices[0];
  let bestDistance = Number.POSITIVE_INFINITY;
  for (const choice of choices) {
    const distance = Math.abs(Math.log(choice.width / choice.height / shape));
    if (distance < bestDistance - 1e-12) {
      best = choice;
      bestDistance = distance;
    }
  }
  return best;
}

// Whether two shapes differ by more than the tolerated share of their ratio.
export function shapeDiffers(width: number, height: number, wantedWidth: number, wantedHeight: number, tolerance: number): boolean {
  return Math.abs(width / height / (wantedWidth / wantedHeight) - 1) > tolerance;
}
