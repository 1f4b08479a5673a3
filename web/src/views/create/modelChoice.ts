// Which model of the "video.generate" pool the draft stands for, and the model list the page offers.

import type { AppSettings } from "../../bridge/settingsRecords";
import type { GenerationParameters } from "../../bridge/workRecords";
import { trimText } from "../../lib/text";
import { activeServiceId, findService, hasServiceKey } from "../../state/settings/lookup";
import { featureRecords, isCustomMode } from "../../state/settings/pools";
import { recordProtocol } from "../../state/settings/protocols";
import type { Option, PoolEntry } from "./parameters";
import { rebuildModelId } from "./videoModels";

export const VIDEO_FEATURE = "video.generate";

export function videoPool(settings: AppSettings): PoolEntry[] {
  return featureRecords(settings, VIDEO_FEATURE).flatMap((record) => {
    const service = findService(settings, "video", record.serviceId);
    if (!service) return [];
    return [
      {
        recordId: record.id,
        modelId: record.modelId,
        serviceId: record.serviceId,
        name: record.name || record.modelId,
        protocol: recordProtocol(service, record),
      },
    ];
  });
}

export interface ChosenModel {
  entry: PoolEntry;
  serviceName: string | null;
  keyConfigured: boolean;
}

// The managed channel offers its one entry. Otherwise the entry the draft names, else the one whose model,
// brought to the draft's mode and region, is the draft's, preferring the active video service.
export function chosenModel(settings: AppSettings, parameters: GenerationParameters, pool: readonly PoolEntry[] = videoPool(settings)): ChosenModel | null {
  let entry: PoolEntry | undefined;
  if (!isCustomMode(settings)) entry = pool[0];
  else {
    const model = trimText(parameters.model ?? "");
    const matches = pool.filter((candidate) => rebuildModelId(candidate.modelId, parameters.mode, parameters.region) === model);
    const active = activeServiceId(settings, "video");
    entry =
      pool.find((candidate) => candidate.recordId === parameters.modelRecordId) ??
      matches.find((candidate) => candidate.serviceId === active) ??
      matches[0];
  }
  if (!entry) return null;
  return {
    entry,
    serviceName: findService(settings, "video", entry.serviceId)?.name || null,
    keyConfigured: hasServiceKey(settings, entry.serviceId),
  };
}

export interface ModelOption extends Option {
  disabled?: boolean;
}

// The pool's models; a draft model the pool no longer holds is shown as it was and cannot be chosen again.
export function modelOptions(settings: AppSettings, parameters: GenerationParameters, pool: readonly PoolEntry[] = videoPool(settings)): ModelOption[] {
  const options: ModelOption[] = pool.map((entry) => ({ value: entry.recordId, label: entry.name }));
  const model = trimText(parameters.model ?? "");
  if (isCustomMode(settings) && model && !chosenModel(settings, parameters, pool)) {
    options.unshift({ value: "", label: `${model}（原配置）`, disabled: true });
  }
  return options;
}
