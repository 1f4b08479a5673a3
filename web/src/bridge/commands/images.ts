// The image works library and the image generation commands.

import { call, definedMembers, requireDesktop } from "../pageCommands";
import type {
  CanvasImageResult,
  DetailPageRequest,
  ImageExpansionOptions,
  ImageWork,
  JsonObject,
  LayerAiAction,
  MediaReference,
  StoryboardImagesResult,
  VideoTask,
} from "../workRecords";

export function refreshVideoTaskCosts(): Promise<VideoTask[]> {
  return call<VideoTask[]>("refresh_video_task_costs");
}

// Whether any work's cost changed.
export function refreshImageWorkCosts(): Promise<boolean> {
  return call<boolean>("refresh_image_work_costs");
}

export function listImageWorks(): Promise<ImageWork[]> {
  return call<ImageWork[]>("list_image_works");
}

// Answers nothing: the page lists the works again to see the change.
export async function favoriteImageWork(id: string, favorite: boolean): Promise<void> {
  await call<null>("favorite_image_work", { id, favorite });
}

export async function deleteImageWork(id: string, deleteFiles: boolean): Promise<void> {
  await call<null>("delete_image_work", { id, deleteFiles });
}

export interface ProcessReferenceImageRequest {
  reference: MediaReference;
  prompt: string;
  size: string;
  resolution: string;
  model?: string;
  modelRecordId?: string;
  expansion?: ImageExpansionOptions;
  archivePrompt?: string;
  references?: MediaReference[];
  layerAiAction?: LayerAiAction;
  outpaintContext?: boolean;
}

export async function processReferenceImage(request: ProcessReferenceImageRequest): Promise<MediaReference> {
  if (request.layerAiAction !== undefined || request.outpaintContext !== undefined) {
    requireDesktop("AI 局部编辑和上下文扩图需要在桌面安装版中运行，浏览器预览不会调用生成服务。");
  }
  const { reference, prompt, size, resolution, model, modelRecordId, expansion, archivePrompt, references, layerAiAction, outpaintContext } = request;
  return call<MediaReference>(
    "process_reference_image",
    definedMembers({ reference, prompt, size, resolution, model, modelRecordId, expansion, archivePrompt, references, layerAiAction, outpaintContext }),
  );
}

export interface CanvasImageRequest {
  references: MediaReference[];
  prompt: string;
  size: string;
  resolution: string;
  model: string;
  modelRecordId?: string;
  archivePrompt?: string;
  archiveSource?: string;
}

export function generateCanvasImage(request: CanvasImageRequest): Promise<CanvasImageResult> {
  return call<CanvasImageResult>(
    "generate_canvas_image",
    definedMembers({
      references: request.references,
      prompt: request.prompt,
      size: request.size,
      resolution: request.resolution,
      model: request.model,
      modelRecordId: request.modelRecordId,
      archivePrompt: request.archivePrompt ?? request.prompt,
      archiveSource: request.archiveSource ?? "canvas",
    }),
  );
}

export interface StoryboardImagesRequest {
  references: MediaReference[];
  prompt: string;
  count: number;
  size: string;
  resolution: string;
  model?: string;
  modelRecordId?: string;
}

export function generateStoryboardImages(request: StoryboardImagesRequest): Promise<StoryboardImagesResult> {
  const { references, prompt, count, size, resolution, model, modelRecordId } = request;
  return call<StoryboardImagesResult>(
    "generate_storyboard_images",
    definedMembers({ references, prompt, count, size, resolution, model, modelRecordId }),
  );
}

export async function runDetailPageAgent(request: DetailPageRequest): Promise<JsonObject> {
  requireDesktop("一键详情页需要使用桌面安装版并配置支持工具调用的图像反推模型。");
  const { images, productInfo, skillPrompt, modelRecordId } = request;
  // The agent reads product photos as still frames: a path and a time, which is always 0 for a picture.
  const frames = images.map(({ path }) => ({ path, timestamp: 0 }));
  return call<JsonObject>("run_detail_page_agent", { request: { images: frames, productInfo, skillPrompt, modelRecordId } });
}
