// Edits of the template library: which entries count as unedited built-ins (their text stays hidden), new
// entries, and the changes that turn a built-in into the user's own.

import type { AppSettings, ImagePromptPreset, PromptOptimizationTemplate } from "../../../bridge/settingsRecords";
import { imageReversePromptText, isUneditedBuiltin } from "../../../state/settings/builtinTexts";

export { isUneditedBuiltin };
import { trimText } from "../../../lib/text";
import type { DefaultIdKey, SingleTextKey, TemplateListKey } from "./templateCategories";

const VIDEO_REVERSE_VISUAL_TEXT = [
  "你是专业的视频画面反推分析师。请仅根据当前关键帧，还原一份可直接用于 AI 视频生成的中文画面提示词。",
  "要求完整描述主体与外观、场景与空间关系、动作、景别、机位、构图、镜头运动趋势、光线、色彩、风格、材质、环境细节和画面字幕；不得臆造画面中不存在的事实。",
  "这是第 {{index}} / {{total}} 张关键帧，时间点为 {{timestamp}} 秒。只输出这一帧对应的提示词，不要解释分析过程。",
].join("\n");

const VIDEO_REVERSE_REWRITE_TEXT = [
  "你是专业的视频脚本导演。请把逐帧画面提示词和视频原始台词统一重写成一份可直接用于 AI 视频生成的完整中文脚本。",
  "要求：按时间顺序整合画面、人物动作、景别、机位、运镜、声音、字幕和转场；保持人物、场景和动作连续；完整保留识别到的原始台词及其语言，不得擅自增加、翻译或改写对白；识别为普通话时，必须明确标注为中国大陆标准普通话（zh-CN），禁止改成粤语、粤语口音或其他方言，禁止混用；原视频明确为粤语或其他语言时才保持对应语言；只输出最终脚本，不要解释过程。",
  "",
  "【逐帧画面提示词】",
  "{{visual_prompts}}",
  "",
  "【原始台词】",
  "{{transcript}}",
].join("\n");

// What a field whose built-in content is hidden says instead.
export const HIDDEN_BUILTIN_PLACEHOLDER = "内置模板已隐藏；输入内容可创建自定义模板";
export const HIDDEN_BUILTIN_NOTE = "当前使用内置模板，内容已隐藏。";

// The built-in texts of the three templates whose built-in value the page hides.
export const HIDDEN_BUILTIN_TEXTS: Partial<Record<SingleTextKey, string>> = {
  imageReversePromptTemplate: imageReversePromptText,
  videoReverseVisualPromptTemplate: VIDEO_REVERSE_VISUAL_TEXT,
  videoReverseRewritePromptTemplate: VIDEO_REVERSE_REWRITE_TEXT,
};

export function hidesBuiltinText(key: SingleTextKey): boolean {
  return HIDDEN_BUILTIN_TEXTS[key] !== undefined;
}

// A reverse or rewrite template that is empty or the built-in text counts as the built-in one.
export function isBuiltinText(key: SingleTextKey, value: string): boolean {
  const builtin = HIDDEN_BUILTIN_TEXTS[key];
  if (builtin === undefined) return false;
  const trimmed = trimText(value);
  return trimmed === "" || trimmed === trimText(builtin);
}

// What a single text field shows: nothing for a hidden built-in.
export function shownText(key: SingleTextKey, value: string): string {
  return isBuiltinText(key, value) ? "" : value;
}

// The value a typed text stores. Emptying the image reverse field goes back to the built-in text, which is what
// an empty field there stands for (an empty image reverse template cannot be saved).
export function typedText(key: SingleTextKey, typed: string): string {
  if (key === "imageReversePromptTemplate" && trimText(typed) === "") return trimText(imageReversePromptText);
  return typed;
}

// ---- template lists ----

const OPTIMIZATION_BODY = (subject: string) =>
  [`请优化下面的${subject}提示词，只输出优化后的最终内容。`, "", "原始提示词：", "{{prompt}}"].join("\n");

const NEW_ENTRY: Record<TemplateListKey, { idPrefix: string; name: string; content: string }> = {
  promptOptimizationTemplates: { idPrefix: "prompt-", name: "新优化模板", content: OPTIMIZATION_BODY("视频") },
  imagePromptOptimizationTemplates: { idPrefix: "image-prompt-", name: "新图像优化模板", content: OPTIMIZATION_BODY("图像") },
  storyboardPromptTemplates: { idPrefix: "storyboard-", name: "新分镜模板", content: "" },
};

export function newListEntry(list: TemplateListKey, length: number, uuid: string): PromptOptimizationTemplate {
  const { idPrefix, name, content } = NEW_ENTRY[list];
  return {
    id: idPrefix + uuid,
    name: `${name} ${length + 1}`,
    content,
    builtin: false,
    managedCode: null,
    managedRevision: null,
    userModified: false,
  };
}

// Typing into an unedited built-in's hidden content makes the entry the user's own.
export function withEditedContent(entry: PromptOptimizationTemplate, content: string): PromptOptimizationTemplate {
  if (!isUneditedBuiltin(entry)) return { ...entry, content };
  return { ...entry, content, builtin: false, managedCode: null, managedRevision: null, userModified: true };
}

export function withEditedPrompt(preset: ImagePromptPreset, prompt: string): ImagePromptPreset {
  if (!isUneditedBuiltin(preset)) return { ...preset, prompt };
  return { ...preset, prompt, managedCode: null, managedRevision: null, userModified: true };
}

// The draft without one entry; deleting the default makes the first remaining entry the default.
export function withoutListEntry(
  settings: AppSettings,
  list: TemplateListKey,
  defaultId: DefaultIdKey,
  id: string,
): AppSettings {
  const remaining = settings[list].filter((entry) => entry.id !== id);
  const wasDefault = settings[defaultId] === id;
  return { ...settings, [list]: remaining, [defaultId]: wasDefault ? (remaining[0]?.id ?? "") : settings[defaultId] };
}

// The entry a list category shows: the chosen one while it exists, else the default, else the first.
export function selectedEntry(
  settings: AppSettings,
  list: TemplateListKey,
  defaultId: DefaultIdKey,
  chosen: string | undefined,
): PromptOptimizationTemplate | undefined {
  const entries = settings[list];
  return (
    entries.find((entry) => entry.id === chosen) ??
    entries.find((entry) => entry.id === settings[defaultId]) ??
    entries[0]
  );
}

// The confirmation shown when the default changes; the image list changes its default silently.
export function defaultChangedText(list: TemplateListKey, name: string): string | undefined {
  if (list === "promptOptimizationTemplates") return `提示词优化已设为“${name}”，保存设置后生效。`;
  if (list === "storyboardPromptTemplates") return `分镜脚本已设为“${name}”，保存设置后生效。`;
  return undefined;
}
