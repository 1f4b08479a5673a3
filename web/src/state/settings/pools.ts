// Which library records a feature may use, and the lookups that turn a feature into the model to call.

import type { AiModelPool, AiModelRecord, AppSettings } from "../../bridge/settingsRecords";
import { featureById, isManagedServiceId } from "./features";
import { findService, hasManagedService, hasServiceKey } from "./lookup";
import { isServiceCategory, recordProtocol } from "./protocols";

export const FEATURE_RECORD_SEPARATOR = "::feature::";
const MANAGED_RECORD_NAME = "默认";

// Records of the feature's category that have one of the capabilities the feature needs.
export function eligibleRecords(featureId: string, records: readonly AiModelRecord[]): AiModelRecord[] {
  const feature = featureById(featureId);
  if (!feature) return [];
  return records.filter(
    (record) =>
      record.category === feature.category &&
      Array.isArray(record.capabilities) &&
      record.capabilities.some((capability) => feature.capabilities.includes(capability)),
  );
}

export function isCustomMode(settings: AppSettings): boolean {
  return settings.providerMode === "custom";
}

export function emptyPool(featureId: string): AiModelPool {
  return { featureId, modelIds: [], defaultModelId: "" };
}

// The pool in use: the managed channel's in the default mode, when it has any, else the user's.
export function featurePool(settings: AppSettings, featureId: string): AiModelPool {
  const managed = !isCustomMode(settings) && Array.isArray(settings.defaultProviderModelPools);
  const pools = managed ? settings.defaultProviderModelPools! : settings.modelPools;
  return pools.find((pool) => pool.featureId === featureId) ?? emptyPool(featureId);
}

function libraryRecord(settings: AppSettings, recordId: string): AiModelRecord | undefined {
  return settings.modelLibrary.find((record) => record.id === recordId);
}

// The records offered for a feature. The managed channel offers one record, its default, under an id that
// tells the program which pool it came from.
export function featureRecords(settings: AppSettings, featureId: string): AiModelRecord[] {
  const pool = featurePool(settings, featureId);
  const records = pool.modelIds.flatMap((id) => libraryRecord(settings, id) ?? []);
  if (isCustomMode(settings)) return records.filter((record) => !isManagedServiceId(record.serviceId));
  const managed = records.filter((record) => isManagedServiceId(record.serviceId));
  const chosen = managed.find((record) => record.id === pool.defaultModelId) ?? managed[0];
  if (!chosen) return [];
  return [{ ...chosen, id: chosen.id + FEATURE_RECORD_SEPARATOR + featureId, name: MANAGED_RECORD_NAME }];
}

export interface FeatureBinding {
  recordId: string;
  modelId: string;
  name: string;
  serviceKind: string;
  serviceId: string;
  baseUrl: string;
  protocol: string;
  keyConfigured: boolean;
  pointsCost: number | null;
}

// The model, service and protocol a feature calls with, for the record the user picked or the pool's default.
export function featureBinding(settings: AppSettings, featureId: string, recordId?: string): FeatureBinding | null {
  const pool = featurePool(settings, featureId);
  const custom = isCustomMode(settings);
  const picked = custom ? recordId : undefined;
  if (picked && !pool.modelIds.includes(picked)) return null;

  let records = featureRecords(settings, featureId);
  if (hasManagedService(settings)) {
    records = records.filter((record) => isManagedServiceId(record.serviceId) !== custom);
  }
  const record =
    (picked && records.find((r) => r.id === picked)) ||
    records.find((r) => r.id === pool.defaultModelId) ||
    records[0];
  if (!record || !isServiceCategory(record.category)) return null;
  const service = findService(settings, record.category, record.serviceId);
  if (!service) return null;
  return {
    recordId: record.id,
    modelId: record.modelId,
    name: record.name,
    serviceKind: record.serviceKind,
    serviceId: record.serviceId,
    baseUrl: service.baseUrl,
    protocol: recordProtocol(service, record),
    keyConfigured: hasServiceKey(settings, service.id),
    pointsCost: record.pointsCost,
  };
}
