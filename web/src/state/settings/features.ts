// The features that draw their model from a pool, what a model needs to serve each of them, the built-in
// services and model records, and the single-model settings keys that mirror the pools.

import type { AiModelRecord, ApiServiceProfile, AppSettings, ServiceCategory, ServiceKind } from "../../bridge/settingsRecords";
import { relayBaseUrl } from "../../platform/buildConfig";
import { inferModelProtocol } from "./protocols";

export type ModelKeyName =
  | "videoAiModel"
  | "imageAiModel"
  | "openAiModel"
  | "videoReverseVisualModel"
  | "videoReverseSpeechModel"
  | "videoReverseRewriteModel"
  | "imageReverseModel";

export interface Feature {
  id: string;
  category: ServiceCategory;
  label: string;
  description: string;
  group: string;
  // A record serves the feature when it has any of these.
  capabilities: readonly string[];
  // The single-model settings key that mirrors the feature's default model, if any.
  modelKey?: ModelKeyName;
}

export const DEFAULT_VIDEO_MODEL = "seedance-2.0-standard-multi";
export const DEFAULT_IMAGE_MODEL = "veveduda-image-nb-pro";
export const DEFAULT_TEXT_MODEL = "bytedance/doubao-seed-2.1-pro";
export const DEFAULT_SPEECH_MODEL = "whisper-1";

// In the order the settings page shows them and the pools are rebuilt.
export const FEATURES: readonly Feature[] = [
  { id: "video.generate", category: "video", label: "视频生成", description: "创作台与视频输出节点", group: "视频板块", capabilities: ["video-generation"], modelKey: "videoAiModel" },
  { id: "text.optimize.video", category: "text", label: "视频提示词优化", description: "视频板块提示词节点与创作台", group: "视频板块", capabilities: ["chat"], modelKey: "openAiModel" },
  { id: "text.reverse.video.visual", category: "text", label: "画面反推", description: "视频关键帧画面分析", group: "视频板块", capabilities: ["vision"], modelKey: "videoReverseVisualModel" },
  { id: "text.reverse.video.speech", category: "text", label: "台词识别", description: "视频反推中的语音转写", group: "视频板块", capabilities: ["speech-to-text"], modelKey: "videoReverseSpeechModel" },
  { id: "text.reverse.video.rewrite", category: "text", label: "脚本统一重写", description: "合并画面与台词生成完整脚本", group: "视频板块", capabilities: ["chat"], modelKey: "videoReverseRewriteModel" },
  { id: "image.generate", category: "image", label: "图像生成", description: "图像节点与文本输入节点的文生图", group: "图像板块", capabilities: ["image-generation", "image-edit"], modelKey: "imageAiModel" },
  { id: "image.edit", category: "image", label: "图像编辑", description: "图像编辑节点的多图处理", group: "图像板块", capabilities: ["image-edit"], modelKey: "imageAiModel" },
  { id: "image.expand", category: "image", label: "扩图", description: "画布与图层编辑的向外扩图", group: "图像板块", capabilities: ["image-edit"] },
  { id: "text.optimize.image", category: "text", label: "图像提示词优化", description: "图像板块文本输入节点", group: "图像板块", capabilities: ["chat"], modelKey: "openAiModel" },
  { id: "text.reverse.image", category: "text", label: "图像反推", description: "根据输入图片生成高还原提示词", group: "图像板块", capabilities: ["vision"], modelKey: "imageReverseModel" },
  { id: "image.storyboard", category: "image", label: "分镜图生成", description: "视频与图像板块的分镜节点", group: "公共功能", capabilities: ["image-edit"], modelKey: "imageAiModel" },
  { id: "image.process", category: "image", label: "图片处理预置", description: "素材卡片的一键处理与翻新", group: "公共功能", capabilities: ["image-edit"], modelKey: "imageAiModel" },
];

// The features whose pool decides a settings model key, one per key.
export const MODEL_KEY_FEATURES = [
  "video.generate",
  "image.generate",
  "text.optimize.video",
  "text.reverse.video.visual",
  "text.reverse.video.speech",
  "text.reverse.video.rewrite",
  "text.reverse.image",
] as const;

export function featureById(featureId: string): Feature | undefined {
  return FEATURES.find((feature) => feature.id === featureId);
}

// The fallback of a settings model key, as the page's default settings hold it.
export function modelKeyFallback(key: ModelKeyName): string {
  switch (key) {
    case "videoAiModel":
      return DEFAULT_VIDEO_MODEL;
    case "imageAiModel":
      return DEFAULT_IMAGE_MODEL;
    case "videoReverseSpeechModel":
      return DEFAULT_SPEECH_MODEL;
    default:
      return DEFAULT_TEXT_MODEL;
  }
}

export function serviceKindOf(category: ServiceCategory): ServiceKind {
  return category === "text" ? "chat" : category;
}

export function joinedRecordId(category: string, serviceId: string, modelId: string): string {
  return `${category}:${serviceId}:${modelId}`;
}

// The capabilities of a record that lists none.
export function defaultCapabilities(category: ServiceCategory, modelId: string): string[] {
  if (category === "video") return ["video-generation"];
  if (category === "text") return ["chat", "vision"];
  if (modelId === "veveduda-image-g2-t2i" || modelId === "dall-e-3") return ["image-generation"];
  if (modelId === "veveduda-image-g2-i2i") return ["image-edit"];
  return ["image-generation", "image-edit"];
}

// ---- the managed channel and the built-in services ----

export const MANAGED_SERVICE_PREFIX = "velmora-default-";

export const MANAGED_SERVICE_IDS: Record<ServiceCategory, string> = {
  video: "velmora-default-video",
  text: "velmora-default-text",
  image: "velmora-default-image",
};

export function isManagedServiceId(serviceId: string): boolean {
  return serviceId.startsWith(MANAGED_SERVICE_PREFIX);
}

export const SERVICE_LIST_KEYS = {
  video: { list: "videoApiServices", active: "activeVideoApiServiceId", baseUrl: "apiBaseUrl", keyFlag: "seedanceKeyConfigured" },
  text: { list: "promptApiServices", active: "activePromptApiServiceId", baseUrl: "openAiBaseUrl", keyFlag: "openAiKeyConfigured" },
  image: { list: "imageApiServices", active: "activeImageApiServiceId", baseUrl: "imageAiBaseUrl", keyFlag: "imageAiKeyConfigured" },
} as const satisfies Record<ServiceCategory, { list: keyof AppSettings; active: keyof AppSettings; baseUrl: keyof AppSettings; keyFlag: keyof AppSettings }>;

export const CATEGORIES: readonly ServiceCategory[] = ["video", "text", "image"];

const BUILTIN_SERVICES: Record<ServiceCategory, { id: string; name: string; protocol: string }> = {
  video: { id: "seedance-video-default", name: "Seedance 视频服务", protocol: "seedance-video" },
  text: { id: "seedance-chat-default", name: "Seedance 对话服务", protocol: "seedance-chat" },
  image: { id: "seedance-image-default", name: "Seedance 图像服务", protocol: "seedance-image" },
};

export const BUILTIN_SERVICE_IDS: readonly string[] = CATEGORIES.map((category) => BUILTIN_SERVICES[category].id);

export function builtinServiceProfile(category: ServiceCategory): ApiServiceProfile {
  const { id, name, protocol } = BUILTIN_SERVICES[category];
  return { id, name, baseUrl: relayBaseUrl(), protocol, builtin: true, keyConfigured: false };
}

interface BuiltinModel {
  category: ServiceCategory;
  modelId: string;
  name: string;
  capabilities: string[];
}

const BUILTIN_MODELS: readonly BuiltinModel[] = [
  { category: "video", modelId: "seedance-2.0-standard-multi", name: "Seedance 2.0 Standard", capabilities: ["video-generation"] },
  { category: "video", modelId: "seedance-2.0-fast-multi", name: "Seedance 2.0 Fast", capabilities: ["video-generation"] },
  { category: "video", modelId: "seedance-2.0-mini-multi", name: "Seedance 2.0 Mini", capabilities: ["video-generation"] },
  ...["veveduda-image-nb-pro", "veveduda-image-g-v2-lowprice", "veveduda-image-g2-t2i", "veveduda-image-g2-i2i"].map(
    (modelId): BuiltinModel => ({ category: "image", modelId, name: modelId, capabilities: defaultCapabilities("image", modelId) }),
  ),
  ...["bytedance/doubao-seed-2.1-pro", "bytedance/doubao-seed-2.0-pro", "bytedance/doubao-seed-2.1-turbo"].map(
    (modelId): BuiltinModel => ({ category: "text", modelId, name: modelId, capabilities: ["chat", "vision"] }),
  ),
  ...["whisper-1", "gpt-4o-mini-transcribe", "gpt-4o-transcribe"].map(
    (modelId): BuiltinModel => ({ category: "text", modelId, name: modelId, capabilities: ["speech-to-text"] }),
  ),
];

// The built-in model records bound to the built-in service of their category, each called with the protocol
// that service's protocol gives it.
export function builtinModelRecords(serviceProtocolOf: (serviceId: string) => string | undefined): AiModelRecord[] {
  const records: AiModelRecord[] = [];
  for (const model of BUILTIN_MODELS) {
    const serviceId = BUILTIN_SERVICES[model.category].id;
    const serviceProtocol = serviceProtocolOf(serviceId);
    if (serviceProtocol === undefined) continue;
    records.push({
      id: joinedRecordId(model.category, serviceId, model.modelId),
      serviceKind: serviceKindOf(model.category),
      serviceId,
      modelId: model.modelId,
      name: model.name,
      category: model.category,
      capabilities: [...model.capabilities],
      source: "builtin",
      protocol: inferModelProtocol(model.category, model.modelId, serviceProtocol),
      protocolExplicit: false,
      pointsCost: null,
    });
  }
  return records;
}
