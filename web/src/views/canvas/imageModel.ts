// The image model a run of the image board uses: the record its output node names in the feature's pool, else
// the pool's default.

import type { AppSettings } from "../../bridge/settingsRecords";
import { isManagedServiceId } from "../../state/settings/features";
import { featureBinding, featureRecords } from "../../state/settings/pools";
import type { ImageModelChoice } from "./board/imageRun";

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
