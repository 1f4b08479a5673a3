// The model library and the user's feature pools in the page's normal form, and the single-model settings keys
// rebuilt from them.

import type { AiModelPool, AiModelRecord, AppSettings, ServiceCategory } from "../../bridge/settingsRecords";
import {
  CATEGORIES,
  FEATURES,
  MODEL_KEY_FEATURES,
  builtinModelRecords,
  defaultCapabilities,
  featureById,
  isManagedServiceId,
  joinedRecordId,
  modelKeyFallback,
  serviceKindOf,
} from "./features";
import { activeService, serviceList } from "./lookup";
import { eligibleRecords, emptyPool } from "./pools";
import { inferModelProtocol, isManagedProtocol, isProtocolOf, isServiceCategory } from "./protocols";
import { isRecord, listOf, textOf, trimmedTextOf, unique } from "../../lib/text";

const MAX_LIBRARY_RECORDS = 500;
const SOURCES = ["builtin", "discovered", "manual"];

function knownPools(settings: AppSettings): Map<string, AiModelPool> {
  const pools = new Map<string, AiModelPool>();
  for (const entry of listOf(settings.modelPools)) {
    if (!isRecord(entry) || !featureById(textOf(entry.featureId))) continue;
    pools.set(textOf(entry.featureId), {
      featureId: textOf(entry.featureId),
      modelIds: listOf(entry.modelIds).filter((id): id is string => typeof id === "string"),
      defaultModelId: textOf(entry.defaultModelId),
    });
  }
  return pools;
}

// One stored library entry in normal form, or nothing when it cannot be kept.
function normalizeRecord(entry: unknown, serviceProtocols: Map<string, string>): AiModelRecord | undefined {
  if (!isRecord(entry) || !isServiceCategory(entry.category)) return undefined;
  const category = entry.category;
  const serviceId = trimmedTextOf(entry.serviceId);
  const modelId = trimmedTextOf(entry.modelId);
  const serviceProtocol = serviceProtocols.get(serviceId);
  if (!serviceId || !modelId || serviceProtocol === undefined) return undefined;

  const ownCapabilities = unique(listOf(entry.capabilities).filter((c): c is string => typeof c === "string"));
  const keepsProtocol = isProtocolOf(category, entry.protocol) && !isManagedProtocol(entry.protocol);
  const cost = entry.pointsCost;
  return {
    id: trimmedTextOf(entry.id) || joinedRecordId(category, serviceId, modelId),
    serviceKind: serviceKindOf(category),
    serviceId,
    modelId,
    name: trimmedTextOf(entry.name) || modelId,
    category,
    capabilities: ownCapabilities.length > 0 ? ownCapabilities : defaultCapabilities(category, modelId),
    source: SOURCES.includes(textOf(entry.source)) ? textOf(entry.source) : "manual",
    protocol: keepsProtocol ? (entry.protocol as string) : inferModelProtocol(category, modelId, serviceProtocol),
    protocolExplicit: entry.protocolExplicit === true && keepsProtocol,
    pointsCost: typeof cost === "number" && Number.isFinite(cost) ? Math.max(0, cost) : null,
  };
}

function modelKeyValue(settings: AppSettings, featureId: string): string {
  const key = featureById(featureId)?.modelKey;
  return key ? trimmedTextOf(settings[key]) : "";
}

// A record for a model that a settings key names but no record holds yet, on the category's active service.
function recordForModelKey(settings: AppSettings, featureId: string, category: ServiceCategory, modelId: string) {
  const service = activeService(settings, category);
  if (!service || isManagedServiceId(service.id)) return undefined;
  const capabilities =
    featureId === "text.reverse.video.speech" ? ["speech-to-text"] : defaultCapabilities(category, modelId);
  const record: AiModelRecord = {
    id: joinedRecordId(category, service.id, modelId),
    serviceKind: serviceKindOf(category),
    serviceId: service.id,
    modelId,
    name: modelId,
    category,
    capabilities,
    source: "manual",
    protocol: inferModelProtocol(category, modelId, service.protocol),
    protocolExplicit: false,
    pointsCost: null,
  };
  return record;
}

function rebuildPool(
  settings: AppSettings,
  featureId: string,
  category: ServiceCategory,
  records: AiModelRecord[],
  stored: AiModelPool | undefined,
): AiModelPool {
  const candidates = eligibleRecords(featureId, records).filter((record) => !isManagedServiceId(record.serviceId));
  const candidateIds = candidates.map((record) => record.id);
  if (stored) {
    const modelIds = unique(stored.modelIds.filter((id) => candidateIds.includes(id)));
    const defaultModelId = modelIds.includes(stored.defaultModelId) ? stored.defaultModelId : (modelIds[0] ?? "");
    return { featureId, modelIds, defaultModelId };
  }
  const activeId = activeService(settings, category)?.id;
  const keyModel = modelKeyValue(settings, featureId);
  const preferred = candidates.find((record) => record.serviceId === activeId && record.modelId === keyModel);
  return { featureId, modelIds: candidateIds, defaultModelId: (preferred ?? candidates[0])?.id ?? "" };
}

// Rebuilds `modelLibrary`, `modelPools` and the settings model keys.
export function normalizeModelLibrary(input: AppSettings): AppSettings {
  const settings: AppSettings = { ...input };
  const pools = knownPools(input);
  const serviceProtocols = new Map<string, string>();
  for (const category of CATEGORIES) {
    for (const profile of serviceList(input, category)) {
      if (!serviceProtocols.has(profile.id)) serviceProtocols.set(profile.id, profile.protocol);
    }
  }

  // Insertion order is the library's order; a later record with the same id takes the earlier one's place.
  const records = new Map<string, AiModelRecord>();
  if (pools.size === 0) {
    for (const record of builtinModelRecords((id) => serviceProtocols.get(id))) records.set(record.id, record);
  }
  for (const entry of listOf(input.modelLibrary)) {
    const record = normalizeRecord(entry, serviceProtocols);
    if (record) records.set(record.id, record);
  }
  for (const feature of FEATURES) {
    const modelId = modelKeyValue(input, feature.id);
    if (pools.has(feature.id) || !modelId) continue;
    const known = [...records.values()].some(
      (r) => r.category === feature.category && r.serviceId === activeService(input, feature.category)?.id && r.modelId === modelId,
    );
    if (known) continue;
    const record = recordForModelKey(input, feature.id, feature.category, modelId);
    if (record && !records.has(record.id)) records.set(record.id, record);
  }
  const library = [...records.values()].slice(0, MAX_LIBRARY_RECORDS);
  settings.modelLibrary = library;

  settings.modelPools = FEATURES.map((feature) => {
    const stored = pools.get(feature.id) ?? (feature.id === "image.expand" ? pools.get("image.process") : undefined);
    return rebuildPool(input, feature.id, feature.category, library, stored);
  });

  const managedPools =
    settings.providerMode !== "custom" && Array.isArray(input.defaultProviderModelPools)
      ? input.defaultProviderModelPools
      : undefined;
  for (const featureId of MODEL_KEY_FEATURES) {
    const key = featureById(featureId)!.modelKey!;
    const pool = (managedPools ?? settings.modelPools).find((p) => p.featureId === featureId) ?? emptyPool(featureId);
    const record = library.find((r) => r.id === pool.defaultModelId);
    if (record) settings[key] = record.modelId;
    else if (managedPools || pools.has(featureId)) settings[key] = "";
    else settings[key] = trimmedTextOf(input[key]) || modelKeyFallback(key);
  }
  return settings;
}
