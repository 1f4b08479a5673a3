// The built-in templates the page adds to the settings. The image reverse instruction is the program's own
// text file, the one copy that the backend compiles in as well.

import imageReverseText from "../../../../src/storage/settings_image_reverse_prompt.txt?raw";
import type { ImagePromptPreset, PromptOptimizationTemplate } from "../../bridge/settingsRecords";
import { trimText } from "../../lib/text";

export const imageReversePromptText: string = imageReverseText;

interface BuiltinMarks {
  id: string;
  managedCode: string | null;
  userModified: boolean;
  builtin?: boolean;
}

// A built-in or administrator's entry the user has not edited: its text is the program's, kept out of sight.
export function isUneditedBuiltin(entry: BuiltinMarks): boolean {
  if (entry.userModified === true) return false;
  return entry.builtin === true || Boolean(entry.managedCode) || entry.id.startsWith("builtin-");
}

export const IMAGE_PROMPT_TEMPLATE_ID = "image-prompt-precision";

export function builtinImagePromptTemplate(): PromptOptimizationTemplate {
  return {
    id: IMAGE_PROMPT_TEMPLATE_ID,
    name: "图像生成优化",
    content: [
      "你是专业的 AI 图像提示词编辑。请在完整保留主体、场景、构图和限制条件的前提下，将原始描述整理为清晰、具体、可直接用于图像生成的中文提示词。补全合理的光影、色彩、材质与镜头表达，删除矛盾和重复内容，不添加原文没有的人物、品牌或文字。只输出最终提示词，不要解释。",
      "",
      "原始提示词：",
      "{{prompt}}",
    ].join("\n"),
    builtin: true,
    managedCode: null,
    managedRevision: null,
    userModified: false,
  };
}

export const IMAGE_EXPANSION_PRESET_ID = "builtin-image-expansion";
export const IMAGE_EXPANSION_MANAGED_CODE = "image-expansion";
const IMAGE_EXPANSION_NAME = "扩图";

export function builtinImageExpansionPreset(): ImagePromptPreset {
  return {
    inputMode: null,
    id: IMAGE_EXPANSION_PRESET_ID,
    name: IMAGE_EXPANSION_NAME,
    prompt: [
      "保持原画面不变，原图矩形内的所有内容都不要修改",
      "原图矩形外的空白占位区域，表示需要扩充补全的范围，以请求中的坐标为准",
      "请根据原画面的内容，对原图矩形外的区域进行合理自然的延展补充",
      "补充时要严格参考原图的透视、光影、色调、纹理、风格、结构和空间逻辑",
      "扩展后的内容必须与原图自然衔接、无拼接痕迹、视觉统一",
      "不要新增与场景不符的内容，不要改变原图主体、构图和已有元素的位置比例",
      "最终生成一张根据原画面进行合理补充扩展的完整图片",
      "空白占位仅作为待扩展区域提示，最终成图中不要保留占位底色、半透明色罩或区域边框",
    ]
      .map((line) => "- " + line)
      .join("\n"),
    targetNode: "imageInput",
    managedCode: null,
    managedRevision: null,
    userModified: false,
  };
}

// The views treat any of these as the image expansion preset.
export function isImageExpansionPreset(preset: Pick<ImagePromptPreset, "id" | "managedCode" | "name">): boolean {
  return (
    preset.id === IMAGE_EXPANSION_PRESET_ID ||
    preset.managedCode === IMAGE_EXPANSION_MANAGED_CODE ||
    trimText(preset.name) === IMAGE_EXPANSION_NAME
  );
}

// The prompt the works library keeps for an expansion: "扩图：" and the preset's text when the user wrote it;
// nothing for a preset whose instruction is the program's own, which the template library keeps hidden too.
export function expansionArchivePrompt(preset: ImagePromptPreset): string {
  const text = trimText(preset.prompt);
  return isUneditedBuiltin(preset) || !text ? "" : `扩图：${text}`;
}
