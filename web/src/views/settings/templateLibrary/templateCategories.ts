// The categories of the template library tab and what each of them edits.

import type { AppSettings } from "../../../bridge/settingsRecords";

export type SingleTextKey =
  | "semanticLayerPromptTemplate"
  | "layerAiErasePromptTemplate"
  | "layerAiModifyPromptTemplate"
  | "layerAiSketchPromptTemplate"
  | "detailPagePromptTemplate"
  | "videoReverseVisualPromptTemplate"
  | "imageReversePromptTemplate"
  | "videoReverseRewritePromptTemplate";

export type TemplateListKey = "promptOptimizationTemplates" | "imagePromptOptimizationTemplates" | "storyboardPromptTemplates";

export type DefaultIdKey =
  | "defaultPromptOptimizationTemplateId"
  | "defaultImagePromptOptimizationTemplateId"
  | "defaultStoryboardPromptTemplateId";

export interface SingleTextField {
  key: SingleTextKey;
  label?: string;
  maxCodePoints: number;
}

export type CategoryEditor =
  | { kind: "presets" }
  | { kind: "texts"; fields: readonly SingleTextField[] }
  | { kind: "list"; list: TemplateListKey; defaultId: DefaultIdKey };

export interface TemplateCategory {
  id: string;
  label: string;
  help: string;
  editor: CategoryEditor;
}

const LONG_TEXT = 200_000;
const LAYER_AI_TEXT = 1_000;

export const TEMPLATE_CATEGORIES: readonly TemplateCategory[] = [
  { id: "image-processing", label: "图片处理预置", help: "一键六视图、一键翻新等", editor: { kind: "presets" } },
  {
    id: "semantic-layer",
    label: "语义分层标注",
    help: "图层编辑自动抠图",
    editor: { kind: "texts", fields: [{ key: "semanticLayerPromptTemplate", maxCodePoints: 1_800 }] },
  },
  {
    id: "layer-ai",
    label: "局部 AI 编辑",
    help: "消除、修改与涂鸦生成",
    editor: {
      kind: "texts",
      fields: [
        { key: "layerAiErasePromptTemplate", label: "消除选区物体", maxCodePoints: LAYER_AI_TEXT },
        { key: "layerAiModifyPromptTemplate", label: "修改选区内容", maxCodePoints: LAYER_AI_TEXT },
        { key: "layerAiSketchPromptTemplate", label: "涂鸦生成真实物体", maxCodePoints: LAYER_AI_TEXT },
      ],
    },
  },
  {
    id: "detail-page",
    label: "一键详情页",
    help: "联网检索与详情图生成",
    editor: { kind: "texts", fields: [{ key: "detailPagePromptTemplate", maxCodePoints: LONG_TEXT }] },
  },
  {
    id: "video-reverse",
    label: "画面反推",
    help: "视频关键帧分析",
    editor: { kind: "texts", fields: [{ key: "videoReverseVisualPromptTemplate", maxCodePoints: LONG_TEXT }] },
  },
  {
    id: "image-reverse",
    label: "图像反推",
    help: "单张图片高还原描述",
    editor: { kind: "texts", fields: [{ key: "imageReversePromptTemplate", maxCodePoints: LONG_TEXT }] },
  },
  {
    id: "video-optimize",
    label: "视频提示词优化",
    help: "视频板块专用",
    editor: { kind: "list", list: "promptOptimizationTemplates", defaultId: "defaultPromptOptimizationTemplateId" },
  },
  {
    id: "image-optimize",
    label: "图像提示词优化",
    help: "图像板块专用",
    editor: { kind: "list", list: "imagePromptOptimizationTemplates", defaultId: "defaultImagePromptOptimizationTemplateId" },
  },
  {
    id: "video-rewrite",
    label: "脚本统一重写",
    help: "合并画面和台词",
    editor: { kind: "texts", fields: [{ key: "videoReverseRewritePromptTemplate", maxCodePoints: LONG_TEXT }] },
  },
  {
    id: "storyboard",
    label: "分镜脚本",
    help: "分镜图生成规则",
    editor: { kind: "list", list: "storyboardPromptTemplates", defaultId: "defaultStoryboardPromptTemplateId" },
  },
];

export const FIRST_TEMPLATE_CATEGORY = TEMPLATE_CATEGORIES[0].id;

export function isTemplateCategory(id: unknown): id is string {
  return TEMPLATE_CATEGORIES.some((category) => category.id === id);
}

export function templateCategory(id: string): TemplateCategory {
  return TEMPLATE_CATEGORIES.find((category) => category.id === id) ?? TEMPLATE_CATEGORIES[0];
}

// Compile-time check that every key above is a text of the settings.
type TextKeysOf<T> = { [K in keyof T]: T[K] extends string ? K : never }[keyof T];
const singleTextKeysAreTexts: SingleTextKey extends TextKeysOf<AppSettings> ? true : false = true;
void singleTextKeysAreTexts;
