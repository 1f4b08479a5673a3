// The plan of an outward expansion: which part of the content goes to the model as context, where it sits in
// the request picture, and how strongly each pixel is generated and blended.

import { GENERAL_RATIOS } from "./localEdit";
import { closestRatio, ratioChoices, smoothstep, type RatioChoice, type Rect } from "./pixels";

export const MAX_FRAME_SIDE = 4096;
export const PLAN_REFUSAL = "扩图范围必须向外扩展并完整包含原画布。";

export type Side = "left" | "top" | "right" | "bottom";

export interface CropPlan {
  contentWidth: number;
  contentHeight: number;
  // The frame relative to the content.
  frame: Rect;
  sides: Side[];
  // In content pixels.
  sourceStrip: Rect;
  target: Rect;
  blendWidth: number;
  generationWidth: number;
  ratio: RatioChoice;
  // The request rectangle in content pixels.
  request: Rect;
}

const OPENAI_RATIOS = ratioChoices(["1:1", "3:2", "2:3"]);

export function extendedSides(width: number, height: number, frame: Rect): Side[] {
  const sides: Side[] = [];
  if (frame.x < 0) sides.push("left");
  if (frame.y < 0) sides.push("top");
  if (frame.x + frame.width > width) sides.push("right");
  if (frame.y + frame.height > height) sides.push("bottom");
  return sides;
}

function sideExtension(side: Side, width: number, height: number, frame: Rect): { across: number; extension: number } {
  switch (side) {
    case "left":
      return { across: width, extension: -frame.x };
    case "right":
      return { across: width, extension: frame.x + frame.width - width };
    case "top":
      return { across: height, extension: -frame.y };
    case "bottom":
      return { across: height, extension: frame.y + frame.height - height };
  }
}

// With one side extended only the strip next to it is context: far content tells the model nothing about the
// edge and costs request pixels.
function stripAndTarget(side: Side, width: number, height: number, frame: Rect): { sourceStrip: Rect; target: Rect } {
  const { across, extension } = sideExtension(side, width, height, frame);
  const kept = Math.min(across, Math.max(Math.ceil(across / 2), Math.min(768, extension), Math.min(256, across)));
  switch (side) {
    case "left":
      return { sourceStrip: { x: 0, y: 0, width: kept, height }, target: { x: frame.x, y: frame.y, width: kept + extension, height: frame.height } };
    case "right":
      return {
        sourceStrip: { x: width - kept, y: 0, width: kept, height },
        target: { x: width - kept, y: frame.y, width: kept + extension, height: frame.height },
      };
    case "top":
      return { sourceStrip: { x: 0, y: 0, width, height: kept }, target: { x: frame.x, y: frame.y, width: frame.width, height: kept + extension } };
    case "bottom":
      return {
        sourceStrip: { x: 0, y: height - kept, width, height: kept },
        target: { x: frame.x, y: height - kept, width: frame.width, height: kept + extension },
      };
  }
}

export function cropPlan(width: number, height: number, frame: Rect, protocol: string): CropPlan | string {
  const numbers = [width, height, frame.x, frame.y, frame.width, frame.height];
  if (!numbers.every(Number.isInteger) || width < 1 || height < 1) return PLAN_REFUSAL;
  if (frame.width > MAX_FRAME_SIDE || frame.height > MAX_FRAME_SIDE) return PLAN_REFUSAL;
  if (frame.x > 0 || frame.y > 0 || frame.x + frame.width < width || frame.y + frame.height < height) return PLAN_REFUSAL;
  const sides = extendedSides(width, height, frame);
  if (sides.length === 0) return PLAN_REFUSAL;
  const { sourceStrip, target } =
    sides.length === 1 ? stripAndTarget(sides[0], width, height, frame) : { sourceStrip: { x: 0, y: 0, width, height }, target: { ...frame } };
  const shorter = Math.min(sourceStrip.width, sourceStrip.height);
  const blendWidth = Math.min(32, Math.max(1, Math.round(0.025 * shorter)));
  const generationWidth = Math.min(Math.max(2, Math.floor(shorter / 3)), Math.max(4 * blendWidth, 32));
  const ratio = closestRatio(protocol === "openai-image" ? OPENAI_RATIOS : GENERAL_RATIOS, target.width, target.height);
  const scale = Math.ceil(Math.max(target.width / ratio.width, target.height / ratio.height));
  const requestWidth = scale * ratio.width;
  const requestHeight = scale * ratio.height;
  const request = {
    x: target.x - Math.floor((requestWidth - target.width) / 2),
    y: target.y - Math.floor((requestHeight - target.height) / 2),
    width: requestWidth,
    height: requestHeight,
  };
  return { contentWidth: width, contentHeight: height, frame, sides, sourceStrip, target, blendWidth, generationWidth, ratio, request };
}

function inside(rect: Rect, x: number, y: number): boolean {
  return x >= rect.x && y >= rect.y && x < rect.x + rect.width && y < rect.y + rect.height;
}

// The distance of a content pixel to the nearest extended side.
export function distanceToExtendedSide(plan: CropPlan, x: number, y: number): number {
  let nearest = Number.POSITIVE_INFINITY;
  for (const side of plan.sides) {
    const p = side === "left" ? x : side === "top" ? y : side === "right" ? plan.contentWidth - 1 - x : plan.contentHeight - 1 - y;
    nearest = Math.min(nearest, p);
  }
  return nearest;
}

export interface PlanWeights {
  generation: number;
  blend: number;
}

// At a content-relative pixel: nothing outside the frame, everything in the new area, and inside the content a
// smooth fall-off from the extended edges.
export function planWeights(plan: CropPlan, x: number, y: number): PlanWeights {
  if (!inside(plan.frame, x, y)) return { generation: 0, blend: 0 };
  if (!inside({ x: 0, y: 0, width: plan.contentWidth, height: plan.contentHeight }, x, y)) return { generation: 1, blend: 1 };
  const p = distanceToExtendedSide(plan, x, y);
  return { generation: 1 - smoothstep(p / plan.generationWidth), blend: 1 - smoothstep(p / plan.blendWidth) };
}

// The generation mask over the request rectangle: grey round(generation × 255), opaque.
export function generationMask(plan: CropPlan): Uint8ClampedArray {
  const { request } = plan;
  const data = new Uint8ClampedArray(request.width * request.height * 4);
  for (let row = 0; row < request.height; row++) {
    for (let column = 0; column < request.width; column++) {
      const grey = Math.round(planWeights(plan, request.x + column, request.y + row).generation * 255);
      data.set([grey, grey, grey, 255], (row * request.width + column) * 4);
    }
  }
  return data;
}
