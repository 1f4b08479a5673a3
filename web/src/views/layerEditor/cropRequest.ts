// The words and checks of crop-and-expand: which resolutions a model is offered, the prompt that explains the
// layout to the model, and the refusals before and after the request.

import type { ImagePromptPreset } from "../../bridge/settingsRecords";
import { builtinImageExpansionPreset, isImageExpansionPreset } from "../../state/settings/builtinTexts";
import type { CropPlan } from "./cropPlan";
import { MAX_LAYERS } from "./composition";
import { shapeDiffers } from "./pixels";

export const CROP_TEXTS = {
  notBeyond: "请先显示原图，并在画面边缘留出需要补全的区域。",
  notContaining: "扩图范围必须完整包含原画布，请向外调整边框。",
  layerBudget: `扩图需要新增结果图层，最多支持 ${MAX_LAYERS} 个图层。`,
  noModel: "请先在设置的模型分配中配置扩图模型及 API Key。",
  noEdge: "没有可扩展的原图边缘，请先显示原图并留出空白区域。",
  singleImageModel: "当前扩图需要支持多张参考图的编辑模型，请选择 Gemini、GPT Image 或其他支持的模型。",
  noSize: "扩图结果尺寸无效。",
  wrongShape: "模型返回的扩图比例不符合请求，已保留原画，请重试或切换模型。生成图片已保存在作品库。",
  notCovering: "扩图结果未覆盖所选裁切范围。",
  changed: "生成期间画布已变化，未覆盖现有内容；生成图片已保存在作品库。",
  ratioTooLarge: "该比例无法在 4096 像素内完整保留原画布，请选择其他比例。",
} as const;

export function offeredResolutions(modelId: string): string[] {
  if (modelId === "dall-e-2" || modelId.startsWith("veveduda-image-g2-")) return ["1k"];
  if (modelId === "dall-e-3") return ["1k", "2k"];
  return ["1k", "2k", "4k"];
}

export function defaultResolution(modelId: string): string {
  const offered = offeredResolutions(modelId);
  return offered.includes("2k") ? "2k" : offered[offered.length - 1];
}

// The expansion preset of the settings, else the built-in one.
export function expansionPreset(presets: readonly ImagePromptPreset[]): ImagePromptPreset {
  return presets.find(isImageExpansionPreset) ?? builtinImageExpansionPreset();
}

// The preset speaks of red marks from the days of painted layouts; here the mask carries that meaning.
export function rewrittenPreset(preset: string): string {
  const rewritten = preset
    .replaceAll("纯红色标注的空白区域", "白色蒙版区域")
    .replaceAll("对红色区域进行", "对扩展区域进行")
    .replaceAll("红色标注", "蒙版")
    .replaceAll("红色标记", "蒙版标记");
  return Array.from(rewritten).slice(0, 900).join("");
}

export function expansionPrompt(plan: CropPlan, protocol: string, preset: string): string {
  const extra = rewrittenPreset(preset);
  if (protocol === "seedance-json-image") {
    return (
      "沿原图向外扩展。独立 mask 的白色区域需要生成、黑色区域保留、灰色允许小范围过渡。保持相同镜头、透视、物体位置与比例，" +
      "延续边界结构，不要复制原图条带或重复物体。返回与输入布局图相同构图和宽高比的完整画布，不要输出蒙版或浅灰占位底色。补充场景要求：" +
      extra
    );
  }
  const { request, sourceStrip, target } = plan;
  return [
    "这是局部向外扩图任务。图1是唯一的输出画布，图2是与图1尺寸和坐标完全一致的生成蒙版，图3是完整原图，仅用于辨认主体、透视、光照和全局场景，不是输出画幅。不要拼贴这些参考图。",
    `输出画布 ${request.width}×${request.height}；图1内已有照片矩形左上角 (${sourceStrip.x - request.x},${sourceStrip.y - request.y})，大小 ${sourceStrip.width}×${sourceStrip.height}。图1是从完整原图截取的边缘上下文，必须保持其位置、比例、姿态和镜头视角，不要重新构图或将图3铺满图1。`,
    `图2白色区域需要补全，灰色是宽约 ${plan.generationWidth} 像素的原图边缘过渡区，允许少量调整以连续衔接；黑色区域保持原样。浅灰占位底色不是场景内容，不要生成灰墙或色罩。蒙版和任何边框不得出现在输出中。`,
    `图1中实际取用范围：左上角 (${target.x - request.x},${target.y - request.y})，大小 ${target.width}×${target.height}。图3其余部分由软件保留，不要重新生成。返回完整图1，不要只返回新增区域，不要返回图2或图3。`,
    "沿原图边缘连续补全同一个人物、衣服、物体和背景，保持轮廓、纹理、光线与透视，不要移动主体、重新设计人物、改变衣服或复制第二个人。仅生成蒙版允许的区域。",
    `补充场景要求（如与蒙版区域或过渡区规则冲突，以上规则优先）：${extra}`,
  ].join("\n");
}

// Refusals of the answer, before anything is merged.
export function expansionResultRefusal(plan: CropPlan, width: number, height: number): string | null {
  if (!(width > 0 && height > 0)) return CROP_TEXTS.noSize;
  if (shapeDiffers(width, height, plan.request.width, plan.request.height, 0.03)) return CROP_TEXTS.wrongShape;
  const { request, target } = plan;
  const covered =
    target.x >= request.x && target.y >= request.y && target.x + target.width <= request.x + request.width && target.y + target.height <= request.y + request.height;
  return covered ? null : CROP_TEXTS.notCovering;
}
