// The model each AI feature of the editor runs with: the pool's record the user picked, else its default.

import type { AppSettings } from "../../bridge/settingsRecords";
import { featureBinding, featureRecords } from "../../state/settings/pools";

export type EditorFeature = "image.process" | "image.expand";

export interface ModelPick {
  modelId: string;
  recordId: string;
  protocol: string;
  hasKey: boolean;
}

export function pickModel(settings: AppSettings, feature: EditorFeature, recordId?: string): ModelPick | null {
  const binding = featureBinding(settings, feature, recordId || undefined);
  return binding ? { modelId: binding.modelId, recordId: binding.recordId, protocol: binding.protocol, hasKey: binding.keyConfigured } : null;
}

export function modelMenu(settings: AppSettings, feature: EditorFeature): { id: string; name: string }[] {
  return featureRecords(settings, feature).map((record) => ({ id: record.id, name: record.name || record.modelId }));
}
