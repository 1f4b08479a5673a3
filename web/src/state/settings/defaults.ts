// The page's default settings: the program's built-in record, except that the page brings its own model
// library, image template and expansion preset and leaves the output folder to the program.

import type { AppSettings, ServiceCategory } from "../../bridge/settingsRecords";
import { relayBaseUrl } from "../../platform/buildConfig";
import {
  IMAGE_PROMPT_TEMPLATE_ID,
  builtinImageExpansionPreset,
  builtinImagePromptTemplate,
  imageReversePromptText,
} from "./builtinTexts";
import {
  DEFAULT_IMAGE_MODEL,
  DEFAULT_SPEECH_MODEL,
  DEFAULT_TEXT_MODEL,
  DEFAULT_VIDEO_MODEL,
  builtinModelRecords,
  builtinServiceProfile,
} from "./features";
import { trimText } from "../../lib/text";

export function pageDefaultSettings(): AppSettings {
  const relay = relayBaseUrl();
  const services = (category: ServiceCategory) => [builtinServiceProfile(category)];
  const builtinProtocols = new Map(
    (["video", "text", "image"] as const).map((category) => {
      const profile = builtinServiceProfile(category);
      return [profile.id, profile.protocol];
    }),
  );
  return {
    providerMode: "default",
    providerChannelsMigrated: false,
    providerModelLibraryMigrated: false,
    apiBaseUrl: relay,
    videoApiServices: services("video"),
    activeVideoApiServiceId: builtinServiceProfile("video").id,
    videoAiModel: DEFAULT_VIDEO_MODEL,
    modelLibrary: builtinModelRecords((id) => builtinProtocols.get(id)),
    modelPools: [],
    outputDirectory: "",
    historyDirectory: "",
    canvasAutoSaveIntervalSeconds: 60,
    concurrency: 3,
    theme: "system",
    fontScale: 1.1,
    menuScale: 1.0,
    accentColor: "#3998f5",
    cornerRadius: 0,
    uploadOptimization: "smart",
    minimizeOnActiveTask: true,
    notifyOnComplete: true,
    openAiBaseUrl: relay,
    promptApiServices: services("text"),
    activePromptApiServiceId: builtinServiceProfile("text").id,
    openAiModel: DEFAULT_TEXT_MODEL,
    videoReverseSpeechModel: DEFAULT_SPEECH_MODEL,
    videoReverseVisualModel: DEFAULT_TEXT_MODEL,
    videoReverseRewriteModel: DEFAULT_TEXT_MODEL,
    videoReverseVisualPromptTemplate: "",
    videoReverseRewritePromptTemplate: "",
    imageReverseModel: DEFAULT_TEXT_MODEL,
    imageReversePromptTemplate: trimText(imageReversePromptText),
    semanticLayerPromptTemplate: "",
    layerAiErasePromptTemplate: "",
    layerAiModifyPromptTemplate: "",
    layerAiSketchPromptTemplate: "",
    detailPagePromptTemplate: "",
    promptAiModelMigrated: true,
    promptAiModelRevision: 2,
    promptOptimizationTemplate: "",
    promptOptimizationTemplates: [],
    defaultPromptOptimizationTemplateId: "",
    imagePromptOptimizationTemplates: [builtinImagePromptTemplate()],
    defaultImagePromptOptimizationTemplateId: IMAGE_PROMPT_TEMPLATE_ID,
    imageAiBaseUrl: relay,
    imageApiServices: services("image"),
    activeImageApiServiceId: builtinServiceProfile("image").id,
    imageAiModel: DEFAULT_IMAGE_MODEL,
    imagePromptPresets: [builtinImageExpansionPreset()],
    storyboardPrompt: "",
    storyboardPromptInitialized: true,
    storyboardPromptTemplates: [],
    defaultStoryboardPromptTemplateId: "",
    logRetentionDays: 30,
    seedanceKeyConfigured: false,
    openAiKeyConfigured: false,
    imageAiKeyConfigured: false,
  };
}
