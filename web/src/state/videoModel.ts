// The video model a draft is generated with: the pool of "video.generate" in the current settings, preferring
// the model record the draft names.

import type { AppSettings } from "../bridge/settingsRecords";
import type { GenerationDraft, GenerationParameters } from "../bridge/workRecords";
import { trimText } from "../lib/text";
import { findService } from "./settings/lookup";
import { featureBinding } from "./settings/pools";

// The Wan 3.0 reference-to-video family: told its model id with the draft, and checked by rules of its own.
const WAN_REFERENCE_TO_VIDEO = /^wan-3\.0-(?:global-)?(?:prime-)?r2v$/i;

export function isWan3ReferenceModel(model: string): boolean {
  return WAN_REFERENCE_TO_VIDEO.test(trimText(model));
}

export interface VideoModelChoice {
  modelId: string;
  recordId: string;
  serviceId: string;
  serviceName: string | null;
  keyConfigured: boolean;
  pointsCost: number | null; // the managed channel's price, null elsewhere
}

export function resolveVideoModel(settings: AppSettings, parameters: GenerationParameters): VideoModelChoice | null {
  const binding = featureBinding(settings, "video.generate", parameters.modelRecordId ?? undefined);
  if (!binding) return null;
  return {
    modelId: binding.modelId,
    recordId: binding.recordId,
    serviceId: binding.serviceId,
    serviceName: findService(settings, "video", binding.serviceId)?.name ?? null,
    keyConfigured: binding.keyConfigured,
    pointsCost: settings.providerMode === "custom" ? null : binding.pointsCost,
  };
}

// The draft with its model and record brought in line with the settings; the same draft when nothing changes
// or no model is available.
export function withResolvedVideoModel(draft: GenerationDraft, settings: AppSettings): GenerationDraft {
  const choice = resolveVideoModel(settings, draft.parameters);
  if (!choice) return draft;
  const { model, modelRecordId } = draft.parameters;
  if (model === choice.modelId && modelRecordId === choice.recordId) return draft;
  return { ...draft, parameters: { ...draft.parameters, model: choice.modelId, modelRecordId: choice.recordId } };
}
