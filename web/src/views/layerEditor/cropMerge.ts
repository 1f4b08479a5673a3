// Merging an expansion back: each extended edge may be nudged by a sub-pixel shift so the model's picture meets
// the untouched content without a seam, then the result is mixed in by the plan's blend weights.

import { planWeights, type CropPlan, type Side } from "./cropPlan";
import { mixPixel, smoothstep, type Pixels } from "./pixels";

export interface EdgeShift {
  side: Side;
  dx: number;
  dy: number;
}

interface EdgeSample {
  // Content pixel.
  x: number;
  y: number;
  group: number;
  rgb: [number, number, number];
}

interface EdgeGeometry {
  side: Side;
  spanStart: number;
  spanEnd: number;
  // Width of the generated area beyond the edge.
  generated: number;
}

const SOLID_ALPHA = 250;
const MAX_SHIFT = 4;

function edgeGeometry(plan: CropPlan, side: Side): EdgeGeometry {
  const { target, contentWidth: w, contentHeight: h, frame } = plan;
  const vertical = side === "left" || side === "right";
  const spanStart = vertical ? Math.max(0, target.y) : Math.max(0, target.x);
  const spanEnd = vertical ? Math.min(h, target.y + target.height) : Math.min(w, target.x + target.width);
  const generated =
    side === "left" ? -frame.x : side === "top" ? -frame.y : side === "right" ? frame.x + frame.width - w : frame.y + frame.height - h;
  return { side, spanStart, spanEnd, generated };
}

function contentPoint(plan: CropPlan, side: Side, along: number, depth: number): [number, number] {
  switch (side) {
    case "left":
      return [depth, along];
    case "right":
      return [plan.contentWidth - 1 - depth, along];
    case "top":
      return [along, depth];
    case "bottom":
      return [along, plan.contentHeight - 1 - depth];
  }
}

function red(pixels: Pixels, x: number, y: number): number {
  const cx = Math.min(pixels.width - 1, Math.max(0, x));
  const cy = Math.min(pixels.height - 1, Math.max(0, y));
  return pixels.data[(cy * pixels.width + cx) * 4];
}

// The samples just inside one extended edge, or null when the edge gives too little to align on.
export function edgeSamples(plan: CropPlan, content: Pixels, side: Side): EdgeSample[] | null {
  const geometry = edgeGeometry(plan, side);
  const span = geometry.spanEnd - geometry.spanStart;
  const across = side === "left" || side === "right" ? plan.contentWidth : plan.contentHeight;
  const depthLimit = Math.min(48, Math.floor(across / 3));
  if (geometry.generated < 8 || span < 48 || depthLimit < 12) return null;
  const alongStep = Math.ceil(span / 95);
  const depthStep = Math.ceil(depthLimit / 6);
  const samples: EdgeSample[] = [];
  let gradientSum = 0;
  for (let along = geometry.spanStart + 6; along < geometry.spanEnd - 6; along += alongStep) {
    const group = Math.min(2, Math.floor((3 * (along - geometry.spanStart)) / span));
    for (let depth = 2; depth <= depthLimit; depth += depthStep) {
      const [x, y] = contentPoint(plan, side, along, depth);
      const at = (y * content.width + x) * 4;
      if (content.data[at + 3] < SOLID_ALPHA) continue;
      gradientSum += Math.abs(red(content, x + 1, y) - red(content, x - 1, y)) + Math.abs(red(content, x, y + 1) - red(content, x, y - 1));
      samples.push({ x, y, group, rgb: [content.data[at], content.data[at + 1], content.data[at + 2]] });
    }
  }
  if (samples.length < 72 || gradientSum / samples.length < 4) return null;
  return samples;
}

// Bilinear RGBA of the result at a target-relative point, clamped to its edges.
export function sampleBilinear(pixels: Pixels, x: number, y: number, out: number[]): void {
  const cx = Math.min(pixels.width - 1, Math.max(0, x));
  const cy = Math.min(pixels.height - 1, Math.max(0, y));
  const x0 = Math.floor(cx);
  const y0 = Math.floor(cy);
  const x1 = Math.min(pixels.width - 1, x0 + 1);
  const y1 = Math.min(pixels.height - 1, y0 + 1);
  const fx = cx - x0;
  const fy = cy - y0;
  const d = pixels.data;
  const a = (y0 * pixels.width + x0) * 4;
  const b = (y0 * pixels.width + x1) * 4;
  const c = (y1 * pixels.width + x0) * 4;
  const e = (y1 * pixels.width + x1) * 4;
  for (let k = 0; k < 4; k++) {
    out[k] = (d[a + k] * (1 - fx) + d[b + k] * fx) * (1 - fy) + (d[c + k] * (1 - fx) + d[e + k] * fx) * fy;
  }
}

interface ShiftError {
  dx: number;
  dy: number;
  error: number;
  groups: [number, number, number];
}

export function shiftError(plan: CropPlan, result: Pixels, samples: EdgeSample[], dx: number, dy: number): ShiftError | null {
  const sums = [0, 0, 0];
  const counts = [0, 0, 0];
  const colour = [0, 0, 0, 0];
  for (const sample of samples) {
    sampleBilinear(result, sample.x - plan.target.x + dx, sample.y - plan.target.y + dy, colour);
    if (colour[3] < SOLID_ALPHA) return null;
    let difference = 0;
    for (let c = 0; c < 3; c++) difference += Math.min(48, Math.abs(sample.rgb[c] - colour[c]));
    sums[sample.group] += difference / 3;
    counts[sample.group]++;
  }
  if (counts.some((count) => count < 16)) return null;
  const groups = sums.map((sum, g) => sum / counts[g]) as [number, number, number];
  return { dx, dy, error: (groups[0] + groups[1] + groups[2]) / 3, groups };
}

// The shift of one edge, or null when none is clearly right: whole pixels first, then halves and quarters
// around the best.
export function alignEdge(plan: CropPlan, content: Pixels, result: Pixels, side: Side): EdgeShift | null {
  const samples = edgeSamples(plan, content, side);
  if (!samples) return null;
  const unshifted = shiftError(plan, result, samples, 0, 0);
  if (!unshifted || unshifted.error < 1) return null;
  const tried: ShiftError[] = [];
  let best = unshifted;
  const attempt = (dx: number, dy: number) => {
    if (Math.abs(dx) > MAX_SHIFT || Math.abs(dy) > MAX_SHIFT) return;
    if (tried.some((t) => t.dx === dx && t.dy === dy)) return;
    const measured = shiftError(plan, result, samples, dx, dy);
    if (!measured) return;
    tried.push(measured);
    if (measured.error < best.error) best = measured;
  };
  for (let dy = -MAX_SHIFT; dy <= MAX_SHIFT; dy++) for (let dx = -MAX_SHIFT; dx <= MAX_SHIFT; dx++) attempt(dx, dy);
  for (const step of [0.5, 0.25]) {
    const centre = best;
    for (const oy of [-step, 0, step]) for (const ox of [-step, 0, step]) if (ox !== 0 || oy !== 0) attempt(centre.dx + ox, centre.dy + oy);
  }
  if (best.error > 10 || best.error > unshifted.error - 1.5) return null;
  if (best.groups.some((group, g) => group > 0.75 * unshifted.groups[g])) return null;
  const rival = Math.max(0.5, 0.15 * best.error);
  const chosen = best;
  const ambiguous = tried.some((t) => Math.hypot(t.dx - chosen.dx, t.dy - chosen.dy) >= 1.5 && t.error <= chosen.error + rival);
  return ambiguous ? null : { side, dx: chosen.dx, dy: chosen.dy };
}

export function alignEdges(plan: CropPlan, content: Pixels, result: Pixels): EdgeShift[] {
  return plan.sides.map((side) => alignEdge(plan, content, result, side)).filter((shift): shift is EdgeShift => shift !== null);
}

// How much an edge's shift applies at a content-relative pixel: fading away from the edge on both sides and
// towards the ends of its span.
export function shiftInfluence(plan: CropPlan, shift: EdgeShift, x: number, y: number): number {
  const geometry = edgeGeometry(plan, shift.side);
  const { contentWidth: w, contentHeight: h } = plan;
  const signed = shift.side === "left" ? -x : shift.side === "top" ? -y : shift.side === "right" ? x - (w - 1) : y - (h - 1);
  const reach = signed <= 0 ? Math.max(16, 2 * plan.blendWidth) : Math.min(96, geometry.generated);
  const along = shift.side === "left" || shift.side === "right" ? y : x;
  const toEnd = Math.max(0, Math.min(along - geometry.spanStart, geometry.spanEnd - 1 - along));
  return (1 - smoothstep(Math.abs(signed) / reach)) * smoothstep(toEnd / 16);
}

// The frame-sized picture: the content at its place, and inside the target the result mixed in by blend weight.
export function blendExpansion(plan: CropPlan, content: Pixels, result: Pixels, shifts: EdgeShift[]): Pixels {
  const { frame, target } = plan;
  const out = new Uint8ClampedArray(frame.width * frame.height * 4);
  const empty = new Uint8ClampedArray(4);
  const colour = [0, 0, 0, 0];
  const taken: [number, number, number, number] = [0, 0, 0, 0];
  for (let row = 0; row < frame.height; row++) {
    const y = frame.y + row;
    for (let column = 0; column < frame.width; column++) {
      const x = frame.x + column;
      const at = (row * frame.width + column) * 4;
      const inContent = x >= 0 && y >= 0 && x < content.width && y < content.height;
      const base = inContent ? content.data : empty;
      const baseAt = inContent ? (y * content.width + x) * 4 : 0;
      const inTarget = x >= target.x && y >= target.y && x < target.x + target.width && y < target.y + target.height;
      const blend = inTarget ? planWeights(plan, x, y).blend : 0;
      if (blend === 0) {
        for (let c = 0; c < 4; c++) out[at + c] = base[baseAt + c];
        continue;
      }
      let dx = 0;
      let dy = 0;
      let total = 0;
      for (const shift of shifts) {
        const influence = shiftInfluence(plan, shift, x, y);
        dx += influence * shift.dx;
        dy += influence * shift.dy;
        total += influence;
      }
      // Where edges overlap their shifts are averaged; a lone edge fades out instead of applying everywhere.
      const divisor = Math.max(1, total);
      sampleBilinear(result, x - target.x + dx / divisor, y - target.y + dy / divisor, colour);
      for (let c = 0; c < 4; c++) taken[c] = colour[c];
      mixPixel(base, baseAt, taken, blend, out, at);
    }
  }
  return { width: frame.width, height: frame.height, data: out };
}
