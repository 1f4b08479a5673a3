// The request side of a local AI edit: which checks come first, the padded frame the model paints on, and the
// arguments of the call.

import type { LayerAiAction } from "../../bridge/workRecords";
import { MAX_LAYERS } from "./composition";
import { closestRatio, ratioChoices, shapeDiffers, type RatioChoice } from "./pixels";

export const MAX_LOCAL_EDIT_PIXELS = 16_777_216;
const MAX_FRAME_PIXELS = 20_000_000;
export const MAX_EDIT_TEXT = 500;

export const LOCAL_EDIT_TEXTS = {
  noVisibleLayer: "请先选择一个可见图层。",
  layerBudget: `AI 结果需要新增图层，最多支持 ${MAX_LAYERS} 个图层，请先腾出一个图层空位。`,
  noModel: "请在设置中配置图片处理模型及 API Key。",
  noText: "请输入想要修改或生成的内容。",
  singleImageModel: "此功能需要支持多图编辑的模型，请选择 Gemini Image 或 GPT Image 等模型。",
  tooLarge: "AI 局部编辑暂支持 1600 万像素以内的图层，请先缩小原图。",
  noLasso: "请先用套索框选要编辑的区域。",
  doodleUndone: "涂鸦已经撤销或清除，请重新绘制。",
  doodleGone: "涂鸦已经擦除或移出画布，请重新绘制。",
  regionMisses: "选区未覆盖当前图层，请选择正确的图层后重试。",
  frameTooLong: "图层画幅过长，请先裁切或缩小图片后进行 AI 编辑。",
  changed: "编辑期间画布已变化，未覆盖现有内容，请重新选择区域。",
} as const;

export const ACTION_LABELS: Record<LayerAiAction, string> = { erase: "AI消除", modify: "AI修改", sketch: "涂鸦生成" };
export const ACTION_TITLES: Record<LayerAiAction, string> = { erase: "AI 消除", modify: "AI 修改", sketch: "涂鸦生成" };

export interface RunCheck {
  layerVisible: boolean;
  layerCount: number;
  model: { id: string; hasKey: boolean } | null;
  action: LayerAiAction;
  text: string;
}

// The first refusal in the order the user meets them, or null.
export function localEditRefusal(check: RunCheck): string | null {
  if (!check.layerVisible) return LOCAL_EDIT_TEXTS.noVisibleLayer;
  if (check.layerCount >= MAX_LAYERS) return LOCAL_EDIT_TEXTS.layerBudget;
  if (!check.model || !check.model.hasKey) return LOCAL_EDIT_TEXTS.noModel;
  if (check.action !== "erase" && check.text.trim() === "") return LOCAL_EDIT_TEXTS.noText;
  if (isSingleImageModel(check.model.id)) return LOCAL_EDIT_TEXTS.singleImageModel;
  return null;
}

export function isSingleImageModel(modelId: string): boolean {
  return modelId === "dall-e-2" || modelId === "dall-e-3";
}

const GPT_RATIOS = ratioChoices(["1:1", "2:3", "3:2"]);
export const GENERAL_RATIOS = ratioChoices(["1:1", "2:3", "3:2", "3:4", "4:3", "4:5", "5:4", "9:16", "16:9", "21:9"]);

export function isGptImageModel(modelId: string): boolean {
  const lower = modelId.toLowerCase();
  return lower.startsWith("gpt-image") || lower.startsWith("chatgpt-image");
}

export interface EditFrame {
  ratio: RatioChoice;
  width: number;
  height: number;
  // Where the work image sits inside the frame.
  x: number;
  y: number;
}

// The work image padded to the nearest ratio the model can paint, image centred.
export function editFrame(modelId: string, width: number, height: number): EditFrame | string {
  const ratio = closestRatio(isGptImageModel(modelId) ? GPT_RATIOS : GENERAL_RATIOS, width, height);
  const r = ratio.width / ratio.height;
  const frameWidth = Math.max(width, Math.round(height * r));
  const frameHeight = Math.max(height, Math.round(width / r));
  if (frameWidth * frameHeight > MAX_FRAME_PIXELS) return LOCAL_EDIT_TEXTS.frameTooLong;
  return {
    ratio,
    width: frameWidth,
    height: frameHeight,
    x: Math.floor((frameWidth - width) / 2),
    y: Math.floor((frameHeight - height) / 2),
  };
}

export function editResolution(modelId: string): string {
  return modelId.startsWith("veveduda-image-g2-") ? "1k" : "2k";
}

export function archivePrompt(action: LayerAiAction, text: string): string {
  return `${ACTION_LABELS[action]}：${text.trim() || "消除选区物体"}`;
}

// The result must have the frame's shape within 2.5 %, or the cut-out would not line up.
export function resultShapeRefusal(modelId: string, frame: EditFrame, resultWidth: number, resultHeight: number): string | null {
  if (!shapeDiffers(resultWidth, resultHeight, frame.width, frame.height, 0.025)) return null;
  return (
    `AI 返回画幅不匹配，无法精确对齐：模型 ${modelId}，请求 ${frame.ratio.text}（参考图 ${frame.width}×${frame.height}），` +
    `实际返回 ${resultWidth}×${resultHeight}。原图和笔迹已保留，请检查渠道画幅参数后重试。`
  );
}

export type EditPhase = "preparing" | "generating" | "merging";
const PHASE_TEXTS: Record<EditPhase, string> = { preparing: "正在准备图片", generating: "正在等待 AI 生成", merging: "正在融合并保存" };

export function elapsedText(milliseconds: number): string {
  const seconds = Math.floor(milliseconds / 1000);
  return seconds < 60 ? `${seconds}秒` : `${Math.floor(seconds / 60)}分${seconds % 60}秒`;
}

export function progressLine(action: LayerAiAction, phase: EditPhase, milliseconds: number): string {
  return `${ACTION_TITLES[action]} · ${PHASE_TEXTS[phase]} · ${elapsedText(milliseconds)}`;
}

// The layer's name without its extension, for the names of the saved pictures.
export function nameStem(name: string): string {
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(0, dot) : name;
}
