// Layers made of text, a gradient or a doodle are pictures too: drawn here at the canvas size and stored as
// PNGs, so every layer of the composition has a file behind it.

import { context2d, newCanvas } from "./pictures";

export function textPicture(width: number, height: number, text: string, color: string): HTMLCanvasElement {
  const canvas = newCanvas(width, height);
  const context = context2d(canvas);
  const size = Math.max(16, Math.round(Math.min(width, height) / 10));
  context.font = `600 ${size}px sans-serif`;
  context.fillStyle = color;
  context.textAlign = "center";
  context.textBaseline = "middle";
  const lines = text.split("\n");
  lines.forEach((line, index) => context.fillText(line, width / 2, height / 2 + (index - (lines.length - 1) / 2) * size * 1.25));
  return canvas;
}

export function gradientPicture(width: number, height: number, from: string, to: string): HTMLCanvasElement {
  const canvas = newCanvas(width, height);
  const context = context2d(canvas);
  const gradient = context.createLinearGradient(0, 0, width, height);
  gradient.addColorStop(0, from);
  gradient.addColorStop(1, to);
  context.fillStyle = gradient;
  context.fillRect(0, 0, width, height);
  return canvas;
}

// A clear sheet of the canvas size: the picture under a doodle layer, which only carries brush strokes.
export function blankPicture(width: number, height: number): HTMLCanvasElement {
  return newCanvas(width, height);
}
