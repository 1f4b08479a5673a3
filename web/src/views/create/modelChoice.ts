// Which model of the "video.generate" pool the draft stands for, and the model list the page offers.

import type { AppSettings } from "../../bridge/settingsRecords";
import type { GenerationParameters } from "../../bridge/workRecords";
import { trimText } from "../../lib/text";
import { findService, hasServiceKey } from "../../state/settings/lookup";
import { featureRecords, isCustomMode } from "../../state/settings/pools";
import { draftPoolEntry } from "../../state/videoModel";
import { recordProtocol } from "../../state/settings/protocols";
import type { Option, PoolEntry } from "./parameters";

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

// The entry the draft stands for, by the same rule its run resolves its model with.
export function chosenModel(settings: AppSettings, parameters: GenerationParameters, pool: readonly PoolEntry[] = videoPool(settings)): ChosenModel | null {
  const entry = draftPoolEntry(settings, parameters, pool);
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

// No record id looks like this (they are "category:service:model").
const FORMER_MODEL = "former-model";

export interface ModelSelect {
  options: ModelOption[];
  // The option shown: the chosen entry's, the former model's when the pool no longer offers it, else none.
  value: string;
}

// The pool's models and the one the draft will run with. A draft model the pool no longer holds is shown as it
// was, chosen, and cannot be chosen again.
export function modelSelect(settings: AppSettings, parameters: GenerationParameters, pool: readonly PoolEntry[] = videoPool(settings)): ModelSelect {
  const options: ModelOption[] = pool.map((entry) => ({ value: entry.recordId, label: entry.name }));
  const chosen = chosenModel(settings, parameters, pool);
  if (chosen) return { options, value: chosen.entry.recordId };
  const model = trimText(parameters.model ?? "");
  if (isCustomMode(settings) && model) options.unshift({ value: FORMER_MODEL, label: `${model}（原配置）`, disabled: true });
  return { options, value: options[0]?.value === FORMER_MODEL ? FORMER_MODEL : "" };
}
