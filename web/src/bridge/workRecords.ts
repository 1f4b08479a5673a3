// Records of the program's media, video, image, template and service rooms as the commands answer them. Field
// order follows the program's declarations.

import type { AppSettings } from "./settingsRecords";

export type JsonValue = null | boolean | number | string | JsonValue[] | { [key: string]: JsonValue };
export type JsonObject = { [key: string]: JsonValue };

export type MediaKind = "image" | "video" | "audio";

export interface ImageEditSnapshot {
  id: string;
  name: string;
  path: string;
  size: number;
  kind: string | null;
  previewRequired: boolean | null;
  alias: string | null;
  role: string | null;
}

export interface MediaReference {
  id: string;
  name: string;
  path: string;
  kind: string; // "image", "video" or "audio"
  size: number;
  alias: string | null;
  role: string | null; // "first_frame", "last_frame", "reference"
  editHistory: ImageEditSnapshot[];
  previewRequired: boolean;
}

export interface GenerationParameters {
  mode: string; // "t2v", "i2v", "multi"
  model: string | null;
  modelRecordId: string | null;
  tier: string;
  region: string;
  seconds: string;
  resolution: string;
  ratio: string;
  generateAudio: boolean;
  seed: number;
  returnLastFrame: boolean;
  wanFileUrl: string | null;
  wanLinkUrl: string | null;
}

export interface GenerationDraft {
  title: string;
  prompt: string;
  references: MediaReference[];
  parameters: GenerationParameters;
}

export interface VideoTask {
  id: string;
  remoteId: string | null;
  title: string;
  prompt: string;
  mode: string;
  status: string; // "queued", "in_progress", "completed", "failed"
  progress: number;
  createdAt: string;
  updatedAt: string;
  model: string;
  apiServiceId: string | null;
  apiBaseUrl: string | null;
  apiProtocol: string | null;
  outputPath: string | null;
  outputUrl: string | null;
  thumbnailPath: string | null;
  error: string | null;
  costAmount: number | null;
  costCurrency: string | null;
  costQuota: number | null;
  costSource: string | null;
  favorite: boolean;
  tags: string[];
  parameters: GenerationParameters;
  references: MediaReference[];
}

export interface PromptTemplate {
  id: string;
  name: string;
  category: string;
  description: string;
  prompt: string;
  builtin: boolean;
  favorite: boolean;
}

export interface MediaTemplate {
  id: string;
  name: string;
  path: string;
  size: number;
  createdAt: string;
}

export interface ImageWorkParameters {
  size: string;
  resolution: string;
  protocol: string;
  requestSize: string;
  quality: string | null;
}

export interface ImageWork {
  id: string;
  title: string;
  prompt: string;
  createdAt: string;
  model: string;
  modelRecordId: string | null;
  source: string;
  apiServiceId: string;
  apiBaseUrl: string;
  parameters: ImageWorkParameters;
  output: MediaReference;
  references: MediaReference[];
  remoteId: string | null;
  costAmount: number | null;
  costCurrency: string | null;
  costSource: string | null;
  favorite: boolean;
  tags: string[];
}

export interface BootstrapBundle {
  settings: AppSettings;
  tasks: VideoTask[];
  templates: PromptTemplate[];
  mediaTemplates: MediaTemplate[];
}

export interface ConnectionTestResult {
  success: boolean;
  statusCode: number;
  latencyMs: number;
  message: string;
}

export interface WalletBalance {
  amount: number | null;
  usedAmount: number | null;
  displayType: string;
  quota: number;
  usedQuota: number;
  totalAvailable: number;
  username: string;
  group: string;
}

export interface ProviderWalletBalance {
  serviceId: string;
  providerName: string;
  protocol: string;
  balance: WalletBalance;
}

// The payload of "vl-upload-progress".
export interface UploadProgress {
  stage: string; // "preparing", "uploading", "retrying", "submitting"
  fileName: string;
  index: number;
  total: number;
  originalSize: number;
  uploadSize: number;
  optimized: boolean;
}

export interface ReverseFrameInput {
  path: string;
  timestamp: number; // seconds
}

export interface ReverseFrameAnalysisResult {
  frameIndex: number;
  timestamp: number;
  prompt: string;
}

export type LayerAiAction = "erase" | "modify" | "sketch";

export interface ImageExpansionOptions {
  canvasWidth: number;
  canvasHeight: number;
  imageX: number;
  imageY: number;
}

export interface CanvasImageResult {
  output: MediaReference;
  costAmount: number | null;
  costCurrency: string | null;
  width: number | null;
  height: number | null;
  durationMs: number | null;
}

export interface StoryboardImagesResult {
  images: MediaReference[];
  failures: string[];
}

export interface DetailPageRequest {
  images: MediaReference[];
  productInfo: string;
  skillPrompt: string;
  modelRecordId: string | null;
}

export interface PromptDocuments {
  text: string;
  fileNames: string[];
  truncated: boolean;
}

export interface QueriedVideoTask {
  task: VideoTask;
  justCompleted: boolean;
}

export interface LibraryImportItem {
  id: string;
  title: string;
  prompt: string;
  createdAt: string;
  status: string;
  cost: number | null;
  hasVideo: boolean;
  hasCover: boolean;
  missingMedia: number;
}

export interface LibraryImportPreview {
  sourcePath: string;
  sourceLabel: string;
  databasePath: string | null;
  items: LibraryImportItem[];
  total: number;
  alreadyImported: number;
  missingMedia: number;
}

export interface LibraryImportResult {
  tasks: VideoTask[];
  imported: number;
  skipped: number;
  missingMedia: number;
}
