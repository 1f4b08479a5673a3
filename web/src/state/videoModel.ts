// The video model a draft is generated with: the pool of "video.generate" in the current settings, preferring
// the model record the draft names.

import type { AppSettings } from "../bridge/settingsRecords";
import type { GenerationDraft, GenerationParameters } from "../bridge/workRecords";
import { findService } from "./settings/lookup";
import { featureBinding } from "./settings/pools";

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
