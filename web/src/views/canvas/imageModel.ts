// The models the canvas runs with. The image model of a run of the image board: the record its output node names in the feature's pool, else
// the pool's default.

import type { AppSettings } from "../../bridge/settingsRecords";
import { isManagedServiceId } from "../../state/settings/features";
import { featureBinding, featureRecords } from "../../state/settings/pools";
import type { GenerationParameters } from "../../bridge/workRecords";
import type { ImageModelChoice } from "./board/imageRun";
import type { VideoModelLookup } from "./board/videoOutput";

export function imageModelChoice(settings: AppSettings, feature: ImageModelChoice["feature"], recordId?: string): ImageModelChoice {
  const binding = featureBinding(settings, feature, recordId || undefined);
  return {
    feature,
    poolEmpty: featureRecords(settings, feature).length === 0,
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

// The video model a video output node submits with: the pool record its parameters name, else the default.
export function videoModelLookup(settings: AppSettings, parameters: GenerationParameters): VideoModelLookup {
  const binding = featureBinding(settings, "video.generate", parameters.modelRecordId ?? undefined);
  return {
    poolEmpty: featureRecords(settings, "video.generate").length === 0,
    record: binding ? { modelId: binding.modelId, recordId: binding.recordId, protocol: binding.protocol, hasKey: binding.keyConfigured } : null,
  };
}
