// Which references an image-processing preset sends, which preset frames an expansion instead, and the
// geometry of the expansion frame: its start around the image, its drags, the output it scales to and the
// ratio the request names.

import type { ImagePromptPreset } from "../../../../bridge/settingsRecords";
import type { ImageExpansionOptions, MediaReference } from "../../../../bridge/workRecords";

const NUMERALS = "一二三四五六七八九十";
const MENTION = /(?:@图|图片|图|image)\s*(\d+|[一二三四五六七八九十])/gi;
const SEVERAL_WORDS = ["多张", "多图", "所有图片", "全部图片", "两张", "两图"];

export function mentionedImageNumbers(prompt: string): number[] {
  return [...prompt.matchAll(MENTION)]
    .map((match) => (/^\d+$/.test(match[1]!) ? Number(match[1]) : NUMERALS.indexOf(match[1]!) + 1))
    .filter((number) => number >= 1);
}

export function usesSeveralImages(preset: Pick<ImagePromptPreset, "prompt" | "inputMode">): boolean {
  if (preset.inputMode === "all") return true;
  if (preset.inputMode === "current") return false;
  const numbers = mentionedImageNumbers(preset.prompt);
  return (
    numbers.some((number) => number > 1) ||
    SEVERAL_WORDS.some((word) => preset.prompt.includes(word)) ||
    /图一[\s\S]*图二/.test(preset.prompt) ||
    /图1[\s\S]*图2/.test(preset.prompt)
  );
}

export type PresetReferences = { ok: true; references: MediaReference[] | undefined } | { ok: false; message: string };

// The node's pictures in order when the preset works on several, else none beyond the reference itself.
export function presetReferences(preset: Pick<ImagePromptPreset, "prompt" | "inputMode">, nodeReferences: readonly MediaReference[]): PresetReferences {
  if (!usesSeveralImages(preset)) return { ok: true, references: undefined };
  const images = nodeReferences.filter((reference) => reference.kind === "image");
  const needed = Math.max(2, ...mentionedImageNumbers(preset.prompt));
  if (images.length < needed) return { ok: false, message: `该预置需要至少 ${needed} 张图片，请按图1、图2的顺序添加素材。` };
  return { ok: true, references: images };
}

export const isExpansionPreset = (preset: Pick<ImagePromptPreset, "id" | "managedCode" | "name">) =>
  preset.id === "builtin-image-expansion" || preset.managedCode === "image-expansion" || preset.name.trim() === "扩图";

// ---- the expansion frame ----

export interface Size {
  width: number;
  height: number;
}

export interface Frame {
  x: number;
  y: number;
  width: number;
  height: number;
}

export type FrameRatio = "1:1" | "3:4" | "9:16" | "16:9" | "free";
export const FRAME_RATIOS: [FrameRatio, string][] = [
  ["1:1", "1:1"],
  ["3:4", "3:4"],
  ["9:16", "9:16"],
  ["16:9", "16:9"],
  ["free", "自由"],
];

const ratioValue = (ratio: FrameRatio): number | null => {
  if (ratio === "free") return null;
  const [w, h] = ratio.split(":").map(Number);
  return w! / h!;
};

// The smallest frame of the ratio that holds a width × height area.
function smallestHolding(width: number, height: number, ratio: number | null): Size {
  if (ratio === null) return { width, height };
  return width / height >= ratio ? { width, height: width / ratio } : { width: height * ratio, height };
}

// The frame's coordinates are in the image's own pixels, with the image at (0, 0).
export function initialFrame(image: Size, ratio: FrameRatio): Frame {
  const size = smallestHolding(image.width, image.height, ratioValue(ratio));
  return { x: -(size.width - image.width) / 2, y: -(size.height - image.height) / 2, ...size };
}

export type Grip = "move" | "top-left" | "top-right" | "bottom-left" | "bottom-right";

// A drag of the frame or one corner by (dx, dy) image pixels. The frame keeps its ratio (the larger movement
// decides), never gets smaller than the image and always contains it.
export function dragFrame(frame: Frame, image: Size, ratio: FrameRatio, grip: Grip, dx: number, dy: number): Frame {
  if (grip === "move") {
    return {
      ...frame,
      x: Math.min(0, Math.max(image.width - frame.width, frame.x + dx)),
      y: Math.min(0, Math.max(image.height - frame.height, frame.y + dy)),
    };
  }
  const left = grip.endsWith("left");
  const top = grip.startsWith("top");
  // The corner opposite the grip stays put.
  const anchorX = left ? frame.x + frame.width : frame.x;
  const anchorY = top ? frame.y + frame.height : frame.y;
  let width = frame.width + (left ? -dx : dx);
  let height = frame.height + (top ? -dy : dy);
  // Whatever the corner does, the frame must still reach the image's far edges from the anchor.
  const reachX = left ? anchorX : image.width - anchorX;
  const reachY = top ? anchorY : image.height - anchorY;
  const value = ratioValue(ratio);
  if (value !== null) {
    if (Math.abs(dx) >= Math.abs(dy)) height = width / value;
    else width = height * value;
    const least = smallestHolding(Math.max(reachX, 1), Math.max(reachY, 1), value);
    if (width < least.width) ({ width, height } = least);
  } else {
    width = Math.max(width, reachX);
    height = Math.max(height, reachY);
  }
  return { x: left ? anchorX - width : anchorX, y: top ? anchorY - height : anchorY, width, height };
}

export function expansionOptions(frame: Frame): ImageExpansionOptions {
  return {
    canvasWidth: Math.max(1, Math.round(frame.width)),
    canvasHeight: Math.max(1, Math.round(frame.height)),
    imageX: Math.max(0, Math.round(-frame.x)),
    imageY: Math.max(0, Math.round(-frame.y)),
  };
}

export function longestSideFor(resolution: string): number {
  if (resolution === "1k") return 1024;
  if (resolution === "2k") return 2048;
  return 4096;
}

// The output canvas: the frame scaled down (never up) to fit the longest side allowed.
export function outputSize(frame: Size, longestSide = 4096): Size {
  const scale = Math.min(1, longestSide / Math.max(frame.width, frame.height));
  return { width: Math.max(1, Math.round(frame.width * scale)), height: Math.max(1, Math.round(frame.height * scale)) };
}

const OPENAI_RATIOS = ["1:1", "3:2", "2:3"];
const OTHER_RATIOS = ["1:1", "2:3", "3:2", "3:4", "4:3", "4:5", "5:4", "9:16", "16:9", "21:9"];

// The request names the listed ratio nearest to the frame's shape, by plain difference of width / height.
export function expansionRequestSize(frame: Size, protocol: string): string {
  const shape = frame.width / frame.height;
  const ratios = protocol === "openai-image" ? OPENAI_RATIOS : OTHER_RATIOS;
  let best = ratios[0]!;
  for (const ratio of ratios) {
    const [w, h] = ratio.split(":").map(Number);
    const [bw, bh] = best.split(":").map(Number);
    if (Math.abs(w! / h! - shape) < Math.abs(bw! / bh! - shape)) best = ratio;
  }
  return best;
}

export function expansionResolutions(modelId: string): string[] {
  if (modelId === "dall-e-2" || modelId.startsWith("veveduda-image-g2-")) return ["1k"];
  if (modelId === "dall-e-3") return ["1k", "2k"];
  return ["1k", "2k", "4k"];
}
