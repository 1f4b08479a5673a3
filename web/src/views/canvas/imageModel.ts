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

// The node's record when the feature's pool holds it, else the pool's record with the node's model id (the
// pool's default first: two services may offer one model id), else the pool's default.
export function imageModelChoice(
  settings: AppSettings,
  feature: ImageModelChoice["feature"],
  chosen: { modelRecordId?: string; model?: string } = {},
): ImageModelChoice {
  const records = featureRecords(settings, feature);
  const fallback = featureBinding(settings, feature);
  const sameModel = chosen.model
    ? fallback?.modelId === chosen.model
      ? fallback.recordId
      : records.find((record) => record.modelId === chosen.model)?.id
    : undefined;
  const binding =
    (chosen.modelRecordId ? featureBinding(settings, feature, chosen.modelRecordId) : null) ??
    (sameModel ? featureBinding(settings, feature, sameModel) : null) ??
    fallback;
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

// What the image node's model picker offers: the records of both image pools, each once, the generation pool's
// default first.
export function imageModelOptions(settings: AppSettings): ImageModelOption[] {
  const options = new Map<string, ImageModelOption>();
  const first = featureBinding(settings, "image.generate");
  for (const binding of [
    first,
    ...(["image.generate", "image.edit"] as const).flatMap((feature) =>
      featureRecords(settings, feature).map((record) => featureBinding(settings, feature, record.id)),
    ),
  ]) {
    if (binding && !options.has(binding.recordId)) {
      options.set(binding.recordId, { recordId: binding.recordId, modelId: binding.modelId, name: binding.name, protocol: binding.protocol });
    }
  }
  return [...options.values()];
}

// The option an image node's picker shows, which is the record its text run uses (see `imageModelChoice`): its
// own record, else the first with its model id, else the first, the options holding the pool's default first.
export function shownImageModel(
  options: readonly ImageModelOption[],
  parameters: { modelRecordId?: string; model?: string },
): ImageModelOption | undefined {
  return (
    options.find((entry) => entry.recordId === parameters.modelRecordId) ??
    options.find((entry) => entry.modelId === parameters.model) ??
    options[0]
  );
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

// What a video output node without parameters of its own generates with: the pool's default record when it
// offers the `videoAiModel` setting's model (another service may offer the same id), else the draft defaults
// for that model; when the pool holds no record of it, the pool's default record.
export function videoNodeDefaults(settings: AppSettings): GenerationParameters {
  const pool = videoPool(settings);
  const fallback = resolveVideoModel(settings, defaultDraftParameters());
  if (fallback && fallback.modelId === settings.videoAiModel) {
    return changedParameters(defaultDraftParameters(), { model: fallback.modelId, modelRecordId: fallback.recordId }, pool);
  }
  const named = changedParameters(defaultDraftParameters(), { model: settings.videoAiModel }, pool);
  if (chosenModel(settings, named, pool)) return named;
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
