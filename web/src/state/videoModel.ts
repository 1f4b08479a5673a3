// The video model a draft is generated with: the pool of "video.generate" in the current settings, preferring
// the model record the draft names.

import type { AppSettings } from "../bridge/settingsRecords";
import type { GenerationDraft, GenerationParameters } from "../bridge/workRecords";
import { trimText } from "../lib/text";
import { rebuildModelId } from "./seedanceIds";
import { activeServiceId, findService } from "./settings/lookup";
import { featureBinding, featurePool, featureRecords, isCustomMode } from "./settings/pools";

const VIDEO_FEATURE = "video.generate";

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

export interface PooledVideoModel {
  recordId: string;
  modelId: string;
  serviceId: string;
}

// The pool entry a draft's parameters stand for, one rule for the model a select shows and the model a run
// calls. The managed channel offers one entry. In the user's own channel: the record the draft names while the
// pool holds it, else a record whose model, brought to the draft's mode and region, is the draft's (the pool's
// default first, since two services may offer one model id, then the active video service's); a draft naming
// no model stands for the pool's default. None when the pool no longer offers the draft's model.
export function draftPoolEntry<Entry extends PooledVideoModel>(
  settings: AppSettings,
  parameters: GenerationParameters,
  pool: readonly Entry[],
): Entry | undefined {
  if (!isCustomMode(settings)) return pool[0];
  const named = pool.find((entry) => entry.recordId === parameters.modelRecordId);
  if (named) return named;
  const defaultId = featurePool(settings, VIDEO_FEATURE).defaultModelId;
  const model = trimText(parameters.model ?? "");
  if (!model) return pool.find((entry) => entry.recordId === defaultId) ?? pool[0];
  const wanted = rebuildModelId(model, parameters.mode, parameters.region);
  const matches = pool.filter((entry) => rebuildModelId(entry.modelId, parameters.mode, parameters.region) === wanted);
  const active = activeServiceId(settings, "video");
  return matches.find((entry) => entry.recordId === defaultId) ?? matches.find((entry) => entry.serviceId === active) ?? matches[0];
}

export function resolveVideoModel(settings: AppSettings, parameters: GenerationParameters): VideoModelChoice | null {
  const records = featureRecords(settings, VIDEO_FEATURE).map((record) => ({ recordId: record.id, modelId: record.modelId, serviceId: record.serviceId }));
  const entry = draftPoolEntry(settings, parameters, records);
  if (!entry) return null;
  const binding = featureBinding(settings, VIDEO_FEATURE, entry.recordId);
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
