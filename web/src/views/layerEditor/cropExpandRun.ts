// Crop-and-expand from the frame to the merged picture: the visible content's edge goes to the model as
// context, the answer is aligned at each extended edge and blended in a narrow band.

import { processReferenceImage } from "../../bridge/commands/images";
import type { ImagePromptPreset } from "../../bridge/settingsRecords";
import type { MediaReference } from "../../bridge/workRecords";
import type { ModelPick } from "./aiModels";
import { MAX_LAYERS, type Composition } from "./composition";
import { cropPlan, generationMask } from "./cropPlan";
import { expansionArchivePrompt } from "../../state/settings/builtinTexts";
import { CROP_TEXTS, expansionPreset, expansionPrompt, expansionResultRefusal } from "./cropRequest";
import { isSingleImageModel } from "./localEdit";
import { pixelJobs } from "./pixelClient";
import { canvasOf, context2d, framed, loadPicture, newCanvas, pixelsOf, saveCanvasPng } from "./pictures";
import type { Rect } from "./pixels";
import { alphaBounds } from "./regionField";
import { renderComposition, type PictureSet } from "./render";

export type CropPhase = "正在准备扩图参考" | "正在根据边缘上下文扩图" | "正在保留原图并融合扩展区域" | "正在保存结果图层";

export interface ExpandRequest {
  composition: Composition;
  pictures: PictureSet;
  // In canvas pixels.
  frame: Rect;
  model: ModelPick | null;
  resolution: string;
  presets: readonly ImagePromptPreset[];
  onPhase(phase: CropPhase): void;
}

export interface ExpandOutcome {
  frame: Rect;
  result: MediaReference;
  picture: HTMLImageElement;
}

function failure(text: string): never {
  throw new Error(text);
}

function containsCanvas(frame: Rect, composition: Composition): boolean {
  return frame.x <= 0 && frame.y <= 0 && frame.x + frame.width >= composition.width && frame.y + frame.height >= composition.height;
}

function beyond(frame: Rect, box: { left: number; top: number; right: number; bottom: number }): boolean {
  return frame.x < box.left || frame.y < box.top || frame.x + frame.width > box.right || frame.y + frame.height > box.bottom;
}

export async function runCropExpand(request: ExpandRequest): Promise<ExpandOutcome> {
  const { composition, frame, model } = request;
  const rendered = renderComposition(composition, request.pictures, { withFreeStrokes: false });
  const box = alphaBounds(pixelsOf(rendered), 1);
  if (box && !beyond(frame, box)) failure(CROP_TEXTS.notBeyond);
  if (!containsCanvas(frame, composition)) failure(CROP_TEXTS.notContaining);
  if (composition.layers.length >= MAX_LAYERS) failure(CROP_TEXTS.layerBudget);
  if (!model || !model.hasKey) failure(CROP_TEXTS.noModel);

  request.onPhase("正在准备扩图参考");
  if (!box || !beyond(frame, box)) failure(CROP_TEXTS.noEdge);
  const contentWidth = box.right - box.left;
  const contentHeight = box.bottom - box.top;
  const content = newCanvas(contentWidth, contentHeight);
  context2d(content).drawImage(rendered, -box.left, -box.top);
  const preset = expansionPreset(request.presets);
  if (isSingleImageModel(model.modelId)) failure(CROP_TEXTS.singleImageModel);
  const relative = { x: frame.x - box.left, y: frame.y - box.top, width: frame.width, height: frame.height };
  const plan = cropPlan(contentWidth, contentHeight, relative, model.protocol);
  if (typeof plan === "string") failure(plan);

  const { request: rect, sourceStrip } = plan;
  const strip = newCanvas(sourceStrip.width, sourceStrip.height);
  context2d(strip).drawImage(content, -sourceStrip.x, -sourceStrip.y);
  const layout = framed(strip, rect.width, rect.height, sourceStrip.x - rect.x, sourceStrip.y - rect.y, "#f0f0f0");
  const mask = canvasOf({ width: rect.width, height: rect.height, data: generationMask(plan) });
  const references = [
    await saveCanvasPng(layout, "裁剪扩图-上下文"),
    await saveCanvasPng(mask, "裁剪扩图-生成蒙版"),
    await saveCanvasPng(content, "裁剪扩图-原图"),
  ];

  request.onPhase("正在根据边缘上下文扩图");
  const answer = await processReferenceImage({
    reference: references[0],
    prompt: expansionPrompt(plan, model.protocol, preset.prompt),
    size: plan.ratio.text,
    resolution: request.resolution,
    model: model.modelId,
    modelRecordId: model.recordId,
    archivePrompt: expansionArchivePrompt(preset),
    references,
    outpaintContext: true,
  });

  request.onPhase("正在保留原图并融合扩展区域");
  const answered = await loadPicture(answer);
  const refusal = expansionResultRefusal(plan, answered.naturalWidth, answered.naturalHeight);
  if (refusal) failure(refusal);
  const sx = answered.naturalWidth / rect.width;
  const sy = answered.naturalHeight / rect.height;
  const { target } = plan;
  const cut = newCanvas(target.width, target.height);
  context2d(cut).drawImage(answered, (target.x - rect.x) * sx, (target.y - rect.y) * sy, target.width * sx, target.height * sy, 0, 0, target.width, target.height);
  const { merged } = await pixelJobs.mergeExpansion(plan, pixelsOf(content), pixelsOf(cut));

  request.onPhase("正在保存结果图层");
  const result = await saveCanvasPng(canvasOf(merged), "裁剪扩图-结果");
  return { frame, result, picture: await loadPicture(result) };
}
