// What "保存设置" does to the draft before it is sent: the model fields are taken from the pools, incomplete
// templates are refused with the notice that names them, texts are trimmed, default ids repaired and the typed
// numbers brought into their ranges.

import type { AppSettings, ImagePromptPreset, PromptOptimizationTemplate } from "../../../bridge/settingsRecords";
import { DEFAULT_SPEECH_MODEL } from "../../../state/settings/features";
import { trimText } from "../../../lib/text";
import { AUTOSAVE_RANGE, CONCURRENCY_RANGE, LOG_RETENTION_RANGE, clampToRange } from "../general/numberFields";

export interface Refusal {
  title: string;
  text: string;
}

export type TidyResult = { settings: AppSettings; refusal?: undefined } | { refusal: Refusal; settings?: undefined };

const STORYBOARD_MIN_CONTENT = 5;

const blank = (text: string) => trimText(text) === "";

const REFUSALS: readonly { refuses(settings: AppSettings): boolean; refusal: Refusal }[] = [
  {
    refuses: (s) => s.promptOptimizationTemplates.some((t) => blank(t.name) || blank(t.content)),
    refusal: { title: "模板内容不完整", text: "每个优化模板都需要填写名称和模板内容。" },
  },
  {
    refuses: (s) => s.imagePromptOptimizationTemplates.some((t) => blank(t.name) || blank(t.content)),
    refusal: { title: "图像优化模板不完整", text: "每个图像提示词优化模板都需要填写名称和内容。" },
  },
  {
    refuses: (s) => blank(s.imageReversePromptTemplate),
    refusal: { title: "图像反推模板为空", text: "请填写图像反推提示词模板后再保存。" },
  },
  {
    refuses: (s) => s.imagePromptPresets.some((p) => blank(p.name) || blank(p.prompt)),
    refusal: { title: "图像预置内容不完整", text: "每个图像处理预置都需要填写名称和封装提示词。" },
  },
  {
    refuses: (s) =>
      s.storyboardPromptTemplates.some(
        (t) => blank(t.name) || Array.from(trimText(t.content)).length < STORYBOARD_MIN_CONTENT,
      ),
    refusal: { title: "分镜模板内容不完整", text: "每个分镜模板都需要名称和至少 5 个字符的提示词正文。" },
  },
];

// The model id of the pool's default record, when the pool of the feature has one.
function poolDefaultModel(settings: AppSettings, featureId: string): string | undefined {
  const pool = settings.modelPools.find((entry) => entry.featureId === featureId);
  if (!pool?.defaultModelId) return undefined;
  return settings.modelLibrary.find((record) => record.id === pool.defaultModelId)?.modelId;
}

function modelFields(settings: AppSettings): Partial<AppSettings> {
  const from = (featureId: string, current: string) => trimText(poolDefaultModel(settings, featureId) ?? current);
  const openAiModel = from("text.optimize.video", settings.openAiModel);
  const orText = (value: string) => value || openAiModel;
  return {
    videoAiModel: from("video.generate", settings.videoAiModel),
    imageAiModel: from("image.generate", settings.imageAiModel),
    openAiModel,
    videoReverseSpeechModel: from("text.reverse.video.speech", settings.videoReverseSpeechModel) || DEFAULT_SPEECH_MODEL,
    videoReverseVisualModel: orText(from("text.reverse.video.visual", settings.videoReverseVisualModel)),
    videoReverseRewriteModel: orText(from("text.reverse.video.rewrite", settings.videoReverseRewriteModel)),
    imageReverseModel: orText(from("text.reverse.image", settings.imageReverseModel)),
  };
}

const trimmedTemplates = (list: PromptOptimizationTemplate[]) =>
  list.map((t) => ({ ...t, name: trimText(t.name), content: trimText(t.content) }));

const trimmedPresets = (list: ImagePromptPreset[]): ImagePromptPreset[] =>
  list.map((p) => ({
    ...p,
    name: trimText(p.name),
    prompt: trimText(p.prompt),
    targetNode: p.targetNode === "imageEdit" ? "imageEdit" : "imageInput",
  }));

// The entry the default id names, or the first one when it names none.
function defaultEntry(list: PromptOptimizationTemplate[], id: string): PromptOptimizationTemplate | undefined {
  return list.find((entry) => entry.id === id) ?? list[0];
}

export function tidyDraft(draft: AppSettings): TidyResult {
  const withModels: AppSettings = { ...draft, ...modelFields(draft) };
  const refused = REFUSALS.find((rule) => rule.refuses(withModels));
  if (refused) return { refusal: refused.refusal };

  const optimization = trimmedTemplates(withModels.promptOptimizationTemplates);
  const imageOptimization = trimmedTemplates(withModels.imagePromptOptimizationTemplates);
  const storyboards = trimmedTemplates(withModels.storyboardPromptTemplates);
  const optimizationDefault = defaultEntry(optimization, withModels.defaultPromptOptimizationTemplateId);
  const imageDefault = defaultEntry(imageOptimization, withModels.defaultImagePromptOptimizationTemplateId);
  const storyboardDefault = defaultEntry(storyboards, withModels.defaultStoryboardPromptTemplateId);

  return {
    settings: {
      ...withModels,
      promptOptimizationTemplates: optimization,
      defaultPromptOptimizationTemplateId: optimizationDefault?.id ?? "",
      promptOptimizationTemplate: optimizationDefault?.content ?? "",
      imagePromptOptimizationTemplates: imageOptimization,
      defaultImagePromptOptimizationTemplateId: imageDefault?.id ?? "",
      storyboardPromptTemplates: storyboards,
      defaultStoryboardPromptTemplateId: storyboardDefault?.id ?? "",
      storyboardPrompt: storyboardDefault?.content ?? "",
      imagePromptPresets: trimmedPresets(withModels.imagePromptPresets),
      imageReversePromptTemplate: trimText(withModels.imageReversePromptTemplate),
      videoReverseVisualPromptTemplate: trimText(withModels.videoReverseVisualPromptTemplate),
      videoReverseRewritePromptTemplate: trimText(withModels.videoReverseRewritePromptTemplate),
      concurrency: clampToRange(withModels.concurrency, CONCURRENCY_RANGE),
      logRetentionDays: clampToRange(withModels.logRetentionDays, LOG_RETENTION_RANGE),
      canvasAutoSaveIntervalSeconds: clampToRange(withModels.canvasAutoSaveIntervalSeconds, AUTOSAVE_RANGE),
    },
  };
}
