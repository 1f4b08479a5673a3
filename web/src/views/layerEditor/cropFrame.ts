// The crop frame under the user's hands: ratio presets fitted inside or around the canvas, and the frame's
// edges, corners and body dragged with the ratio held and the edges snapping to the canvas.

import type { Rect } from "./pixels";

export const MAX_CROP_SIDE = 4096;

export type CropHandle = "n" | "s" | "e" | "w" | "ne" | "nw" | "se" | "sw" | "body";
export const CROP_HANDLES: readonly Exclude<CropHandle, "body">[] = ["nw", "n", "ne", "e", "se", "s", "sw", "w"];

// Width over height of a preset such as "16:9"; null for the free frame.
export function presetRatio(preset: string): number | null {
  const [width, height] = preset.split(":").map(Number);
  return width > 0 && height > 0 ? width / height : null;
}

// A frame of the ratio around the whole canvas, or null when that needs more than 4,096 pixels.
export function ratioFrameAround(width: number, height: number, preset: string): Rect | null {
  if (presetRatio(preset) === null) return { x: 0, y: 0, width, height };
  const [rw, rh] = preset.split(":").map(Number);
  const frameWidth = Math.max(width, Math.ceil((height * rw) / rh));
  const frameHeight = Math.max(height, Math.ceil((frameWidth * rh) / rw));
  if (frameWidth > MAX_CROP_SIDE || frameHeight > MAX_CROP_SIDE) return null;
  return { x: 0 - Math.floor((frameWidth - width) / 2), y: 0 - Math.floor((frameHeight - height) / 2), width: frameWidth, height: frameHeight };
}

// The largest frame of the ratio inside the canvas, centred: what a plain crop to a preset keeps.
export function ratioFrameWithin(width: number, height: number, preset: string): Rect {
  const ratio = presetRatio(preset);
  if (ratio === null) return { x: 0, y: 0, width, height };
  const frameWidth = Math.max(1, Math.min(width, Math.round(height * ratio)));
  const frameHeight = Math.max(1, Math.min(height, Math.round(frameWidth / ratio)));
  return { x: Math.floor((width - frameWidth) / 2), y: Math.floor((height - frameHeight) / 2), width: frameWidth, height: frameHeight };
}

export interface CropDrag {
  start: Rect;
  handle: CropHandle;
  // Pointer travel in canvas pixels.
  dx: number;
  dy: number;
  canvas: { width: number; height: number };
  // Width over height to hold, or null for a free frame.
  ratio: number | null;
  // How near (in canvas pixels) an edge must come to a canvas edge to snap onto it; 0 turns snapping off.
  snapReach: number;
}

function snapped(value: number, lines: readonly number[], reach: number): number {
  for (const line of lines) if (Math.abs(value - line) <= reach) return line;
  return value;
}

function clampSide(side: number): number {
  return Math.min(MAX_CROP_SIDE, Math.max(1, side));
}

// Moving the whole frame: its nearer edge on each axis snaps onto a canvas edge.
function movedFrame({ start, dx, dy, canvas, snapReach }: CropDrag): Rect {
  const xs = [0, canvas.width];
  const ys = [0, canvas.height];
  const left = start.x + dx;
  const top = start.y + dy;
  const leftSnap = snapped(left, xs, snapReach) - left;
  const rightSnap = snapped(left + start.width, xs, snapReach) - (left + start.width);
  const topSnap = snapped(top, ys, snapReach) - top;
  const bottomSnap = snapped(top + start.height, ys, snapReach) - (top + start.height);
  const x = left + (leftSnap !== 0 || rightSnap === 0 ? leftSnap : rightSnap);
  const y = top + (topSnap !== 0 || bottomSnap === 0 ? topSnap : bottomSnap);
  return { x: Math.round(x), y: Math.round(y), width: start.width, height: start.height };
}

// The frame after a drag of one of its handles. The opposite edge (or, for a side handle with the ratio held, the
// centre line across it) stays put; sides stay whole pixels from 1 to 4,096.
export function dragCropFrame(drag: CropDrag): Rect {
  const { start, handle, dx, dy, canvas, ratio, snapReach } = drag;
  if (handle === "body") return movedFrame(drag);
  const west = handle.includes("w");
  const east = handle.includes("e");
  const north = handle.includes("n");
  const south = handle.includes("s");
  let left = start.x;
  let right = start.x + start.width;
  let top = start.y;
  let bottom = start.y + start.height;
  const xs = [0, canvas.width];
  const ys = [0, canvas.height];
  if (west) left = snapped(left + dx, xs, snapReach);
  if (east) right = snapped(right + dx, xs, snapReach);
  if (north) top = snapped(top + dy, ys, snapReach);
  if (south) bottom = snapped(bottom + dy, ys, snapReach);
  let width = clampSide(right - left);
  let height = clampSide(bottom - top);

  if (ratio !== null) {
    const horizontal = west || east;
    const vertical = north || south;
    // A corner follows whichever side the pointer changed more; a side handle drives its own dimension.
    const widthLeads = horizontal && (!vertical || Math.abs(width / start.width - 1) >= Math.abs(height / start.height - 1));
    if (widthLeads) height = width / ratio;
    else width = height * ratio;
    const scale = Math.min(1, MAX_CROP_SIDE / width, MAX_CROP_SIDE / height);
    width = Math.max(1, Math.round(width * scale));
    height = Math.max(1, Math.round(height * scale));
  } else {
    width = Math.round(width);
    height = Math.round(height);
  }

  const centreX = start.x + start.width / 2;
  const centreY = start.y + start.height / 2;
  const x = west ? start.x + start.width - width : east ? start.x : Math.round(centreX - width / 2);
  const y = north ? start.y + start.height - height : south ? start.y : Math.round(centreY - height / 2);
  return { x: Math.round(x), y: Math.round(y), width, height };
}
