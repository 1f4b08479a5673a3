// The models the canvas runs with. The image model of a run of the image board: the record its output node names in the feature's pool, else
// the pool's default.

import type { AppSettings } from "../../bridge/settingsRecords";
import { isManagedServiceId } from "../../state/settings/features";
import { featureBinding, featureRecords } from "../../state/settings/pools";
import type { GenerationParameters, ImageWork } from "../../bridge/workRecords";
import type { ReuseModel } from "./board/reuse";
import type { ImageModelChoice } from "./board/imageRun";
import type { VideoModelLookup } from "./board/videoOutput";
import { chosenModel, videoPool } from "../create/modelChoice";
import { changedParameters } from "../create/parameters";
import { defaultDraftParameters } from "../../state/draft";
import { resolveVideoModel } from "../../state/videoModel";

// The node's record when the feature's pool holds it, else the pool's record with the node's model id, else the
// pool's default.
export function imageModelChoice(
  settings: AppSettings,
  feature: ImageModelChoice["feature"],
  chosen: { modelRecordId?: string; model?: string } = {},
): ImageModelChoice {
  const records = featureRecords(settings, feature);
  const sameModel = chosen.model ? records.find((record) => record.modelId === chosen.model)?.id : undefined;
  const binding =
    (chosen.modelRecordId ? featureBinding(settings, feature, chosen.modelRecordId) : null) ??
    (sameModel ? featureBinding(settings, feature, sameModel) : null) ??
    featureBinding(settings, feature);
  return {
    feature,
    poolEmpty: records.length === 0,
    record: binding
      ? {
          modelId: binding.modelId,
          recordId: binding.recordId,
          protocol: binding.protocol,
          managed: isManagedServiceId(binding.serviceId),
          hasKey: binding.keyConfigured,
        }
      : null,
  };
}

export interface ImageModelOption {
  recordId: string;
  modelId: string;
  name: string;
  protocol: string;
}

// What the image node's model picker offers: the records of both image pools, each once.
export function imageModelOptions(settings: AppSettings): ImageModelOption[] {
  const options = new Map<string, ImageModelOption>();
  for (const feature of ["image.generate", "image.edit"] as const) {
    for (const record of featureRecords(settings, feature)) {
      const binding = featureBinding(settings, feature, record.id);
      if (binding && !options.has(binding.recordId)) {
        options.set(binding.recordId, { recordId: binding.recordId, modelId: binding.modelId, name: binding.name, protocol: binding.protocol });
      }
    }
  }
  return [...options.values()];
}

// The video model a video output node submits with, chosen as the create page chooses: the pool record its
// parameters name, else the record whose model fits their model, mode and region; the managed channel's one.
export function videoModelLookup(settings: AppSettings, parameters: GenerationParameters): VideoModelLookup {
  const pool = videoPool(settings);
  const chosen = chosenModel(settings, parameters, pool);
  return {
    poolEmpty: pool.length === 0,
    record: chosen
      ? { modelId: chosen.entry.modelId, recordId: chosen.entry.recordId, protocol: chosen.entry.protocol, hasKey: chosen.keyConfigured }
      : null,
  };
}

// What a video output node without parameters of its own generates with: the draft defaults for the
// `videoAiModel` setting; when the pool holds no record of that model, the pool's default record.
export function videoNodeDefaults(settings: AppSettings): GenerationParameters {
  const pool = videoPool(settings);
  const named = changedParameters(defaultDraftParameters(), { model: settings.videoAiModel }, pool);
  if (chosenModel(settings, named, pool)) return named;
  const fallback = resolveVideoModel(settings, named);
  return fallback ? changedParameters(named, { model: fallback.modelId, modelRecordId: fallback.recordId }, pool) : named;
}

const sameBase = (a: string, b: string) => a.trim().replace(/\/+$/, "") === b.trim().replace(/\/+$/, "");

// The model a reused library image gets on its new board: its own record in the "image.generate" pool, else a
// record of the same model, protocol and service address, else the pool's default (then `found` is false).
export function reuseModel(settings: AppSettings, work: ImageWork): ReuseModel {
  const bindings = featureRecords(settings, "image.generate").flatMap((record) => featureBinding(settings, "image.generate", record.id) ?? []);
  const match =
    bindings.find((binding) => work.modelRecordId && binding.recordId === work.modelRecordId) ??
    bindings.find((binding) => binding.modelId === work.model && binding.protocol === work.parameters.protocol && sameBase(binding.baseUrl, work.apiBaseUrl));
  const used = match ?? featureBinding(settings, "image.generate");
  return { model: used?.modelId ?? "", modelRecordId: used?.recordId ?? "", found: match !== undefined };
}
