// The settings record as the program stores and exchanges it. Field order matters: the page builds records in
// the program's declaration order, so a record the page leaves unchanged also reads unchanged as JSON text.

export type ServiceCategory = "video" | "text" | "image";
export type ServiceKind = "video" | "chat" | "image";
export type ModelSource = "builtin" | "discovered" | "manual";

export interface ApiServiceProfile {
  id: string;
  name: string;
  baseUrl: string;
  protocol: string;
  builtin: boolean;
  keyConfigured: boolean;
}

export interface AiModelRecord {
  id: string;
  serviceKind: string;
  serviceId: string;
  modelId: string;
  name: string;
  category: string;
  capabilities: string[];
  source: string;
  protocol: string | null;
  protocolExplicit: boolean;
  pointsCost: number | null;
}

export interface AiModelPool {
  featureId: string;
  modelIds: string[];
  defaultModelId: string;
}

export interface ImagePromptPreset {
  inputMode: string | null;
  id: string;
  name: string;
  prompt: string;
  targetNode: string;
  managedCode: string | null;
  managedRevision: number | null;
  userModified: boolean;
}

export interface PromptOptimizationTemplate {
  id: string;
  name: string;
  content: string;
  builtin: boolean;
  managedCode: string | null;
  managedRevision: number | null;
  userModified: boolean;
}

export type StoryboardPromptTemplate = PromptOptimizationTemplate;

export interface AppSettings {
  providerMode: string;
  providerChannelsMigrated: boolean;
  providerModelLibraryMigrated: boolean;
  apiBaseUrl: string;
  videoApiServices: ApiServiceProfile[];
  activeVideoApiServiceId: string;
  videoAiModel: string;
  modelLibrary: AiModelRecord[];
  modelPools: AiModelPool[];
  // Absent (left out of the JSON) unless the platform's catalogue supplied pools.
  defaultProviderModelPools?: AiModelPool[];
  outputDirectory: string;
  historyDirectory: string;
  canvasAutoSaveIntervalSeconds: number;
  concurrency: number;
  theme: string;
  fontScale: number;
  menuScale: number;
  accentColor: string;
  cornerRadius: number;
  uploadOptimization: string;
  minimizeOnActiveTask: boolean;
  notifyOnComplete: boolean;
  openAiBaseUrl: string;
  promptApiServices: ApiServiceProfile[];
  activePromptApiServiceId: string;
  openAiModel: string;
  videoReverseSpeechModel: string;
  videoReverseVisualModel: string;
  videoReverseRewriteModel: string;
  videoReverseVisualPromptTemplate: string;
  videoReverseRewritePromptTemplate: string;
  imageReverseModel: string;
  imageReversePromptTemplate: string;
  semanticLayerPromptTemplate: string;
  layerAiErasePromptTemplate: string;
  layerAiModifyPromptTemplate: string;
  layerAiSketchPromptTemplate: string;
  detailPagePromptTemplate: string;
  promptAiModelMigrated: boolean;
  promptAiModelRevision: number;
  promptOptimizationTemplate: string;
  promptOptimizationTemplates: PromptOptimizationTemplate[];
  defaultPromptOptimizationTemplateId: string;
  imagePromptOptimizationTemplates: PromptOptimizationTemplate[];
  defaultImagePromptOptimizationTemplateId: string;
  imageAiBaseUrl: string;
  imageApiServices: ApiServiceProfile[];
  activeImageApiServiceId: string;
  imageAiModel: string;
  imagePromptPresets: ImagePromptPreset[];
  storyboardPrompt: string;
  storyboardPromptInitialized: boolean;
  storyboardPromptTemplates: StoryboardPromptTemplate[];
  defaultStoryboardPromptTemplateId: string;
  logRetentionDays: number;
  seedanceKeyConfigured: boolean;
  openAiKeyConfigured: boolean;
  imageAiKeyConfigured: boolean;
}

// The keys in the program's declaration order (checked against the backend's own list by a test).
export const APP_SETTINGS_KEYS = [
  "providerMode",
  "providerChannelsMigrated",
  "providerModelLibraryMigrated",
  "apiBaseUrl",
  "videoApiServices",
  "activeVideoApiServiceId",
  "videoAiModel",
  "modelLibrary",
  "modelPools",
  "defaultProviderModelPools",
  "outputDirectory",
  "historyDirectory",
  "canvasAutoSaveIntervalSeconds",
  "concurrency",
  "theme",
  "fontScale",
  "menuScale",
  "accentColor",
  "cornerRadius",
  "uploadOptimization",
  "minimizeOnActiveTask",
  "notifyOnComplete",
  "openAiBaseUrl",
  "promptApiServices",
  "activePromptApiServiceId",
  "openAiModel",
  "videoReverseSpeechModel",
  "videoReverseVisualModel",
  "videoReverseRewriteModel",
  "videoReverseVisualPromptTemplate",
  "videoReverseRewritePromptTemplate",
  "imageReverseModel",
  "imageReversePromptTemplate",
  "semanticLayerPromptTemplate",
  "layerAiErasePromptTemplate",
  "layerAiModifyPromptTemplate",
  "layerAiSketchPromptTemplate",
  "detailPagePromptTemplate",
  "promptAiModelMigrated",
  "promptAiModelRevision",
  "promptOptimizationTemplate",
  "promptOptimizationTemplates",
  "defaultPromptOptimizationTemplateId",
  "imagePromptOptimizationTemplates",
  "defaultImagePromptOptimizationTemplateId",
  "imageAiBaseUrl",
  "imageApiServices",
  "activeImageApiServiceId",
  "imageAiModel",
  "imagePromptPresets",
  "storyboardPrompt",
  "storyboardPromptInitialized",
  "storyboardPromptTemplates",
  "defaultStoryboardPromptTemplateId",
  "logRetentionDays",
  "seedanceKeyConfigured",
  "openAiKeyConfigured",
  "imageAiKeyConfigured",
] as const;

// The list and the interface name the same keys; the compiler refuses a key that one of them lacks.
type SameKeys<A, B> = [A] extends [B] ? ([B] extends [A] ? true : false) : false;
const keysMatch: SameKeys<keyof AppSettings, (typeof APP_SETTINGS_KEYS)[number]> = true;
void keysMatch;
