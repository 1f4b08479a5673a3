// The feature pools as the allocation pane edits them: which shown records a feature may use, the pool's
// default, and adding or removing a record.

import type { AiModelPool, AiModelRecord, AppSettings } from "../../../bridge/settingsRecords";
import { FEATURES, type Feature } from "../../../state/settings/features";
import { eligibleRecords, emptyPool } from "../../../state/settings/pools";
import { matchesEveryWord, recordDisplayName, recordServiceName, shownRecords } from "./modelLibraryEdits";

export const FEATURE_GROUPS: readonly string[] = ["视频板块", "图像板块", "公共功能"];

export function featuresOfGroup(group: string): Feature[] {
  return FEATURES.filter((feature) => feature.group === group);
}

export function userPool(settings: AppSettings, featureId: string): AiModelPool {
  return settings.modelPools.find((pool) => pool.featureId === featureId) ?? emptyPool(featureId);
}

// The shown records that the feature may use (the same rule the settings' normal form keeps pools to).
export function featureCandidates(settings: AppSettings, featureId: string): AiModelRecord[] {
  return eligibleRecords(featureId, shownRecords(settings));
}

// The pool's records that are candidates, in the pool's order.
export function pooledCandidates(settings: AppSettings, featureId: string): AiModelRecord[] {
  const candidates = featureCandidates(settings, featureId);
  return userPool(settings, featureId).modelIds.flatMap((id) => candidates.find((record) => record.id === id) ?? []);
}

// The record the default select shows: the pool's default when it is offered, else the first offered.
export function shownDefault(settings: AppSettings, featureId: string): AiModelRecord | undefined {
  const pooled = pooledCandidates(settings, featureId);
  return pooled.find((record) => record.id === userPool(settings, featureId).defaultModelId) ?? pooled[0];
}

// The settings with the feature's pool changed; a pool that does not exist yet is appended.
function withPool(settings: AppSettings, featureId: string, change: (pool: AiModelPool) => AiModelPool): AppSettings {
  const exists = settings.modelPools.some((pool) => pool.featureId === featureId);
  const modelPools = exists
    ? settings.modelPools.map((pool) => (pool.featureId === featureId ? change(pool) : pool))
    : [...settings.modelPools, change(emptyPool(featureId))];
  return { ...settings, modelPools };
}

export function withPoolDefault(settings: AppSettings, featureId: string, recordId: string): AppSettings {
  return withPool(settings, featureId, (pool) => ({ ...pool, defaultModelId: recordId }));
}

// A checkbox of the expanded feature: the record joins the end of the pool or leaves it.
export function withPoolRecordToggled(settings: AppSettings, featureId: string, recordId: string): AppSettings {
  return withPool(settings, featureId, (pool) => {
    const modelIds = pool.modelIds.includes(recordId)
      ? pool.modelIds.filter((id) => id !== recordId)
      : [...pool.modelIds, recordId];
    const defaultModelId = modelIds.includes(pool.defaultModelId) ? pool.defaultModelId : (modelIds[0] ?? "");
    return { ...pool, modelIds, defaultModelId };
  });
}

export function candidateMatches(settings: AppSettings, record: AiModelRecord, search: string): boolean {
  return matchesEveryWord([recordDisplayName(record), record.modelId, recordServiceName(settings, record)].join(" "), search);
}
