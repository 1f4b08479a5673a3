// The platform's managed channel merged into the settings: its three services, its model records and its
// per-feature pools. The user's own services, records and pools are left to the normal form.

import type { AiModelPool, AiModelRecord, ApiServiceProfile, AppSettings, ServiceCategory } from "../../bridge/settingsRecords";
import { platformBaseUrl } from "../../platform/buildConfig";
import type { ManagedCatalogue } from "../../platform/content";
import {
  BUILTIN_SERVICE_IDS,
  CATEGORIES,
  FEATURES,
  MANAGED_SERVICE_IDS,
  SERVICE_LIST_KEYS,
  builtinModelRecords,
  builtinServiceProfile,
  defaultCapabilities,
  featureById,
  isManagedServiceId,
  joinedRecordId,
  modelKeyFallback,
  serviceKindOf,
} from "./features";
import { serviceList } from "./lookup";
import { eligibleRecords, isCustomMode } from "./pools";
import { MANAGED_PROTOCOLS, inferModelProtocol, isProtocolOf, isServiceCategory } from "./protocols";
import { isRecord, listOf, textOf, trimmedBaseUrl, trimmedTextOf, unique } from "../../lib/text";
import { normalizeServiceSettings } from "./services";

export type { ManagedCatalogue };

// What the merge uses when the platform's catalogue cannot be fetched.
export const EMPTY_CATALOGUE: ManagedCatalogue = { version: "empty", models: [] };

const MANAGED_SERVICE_NAME = "默认";

function managedProfile(category: ServiceCategory, baseUrl: string): ApiServiceProfile {
  return {
    id: MANAGED_SERVICE_IDS[category],
    name: MANAGED_SERVICE_NAME,
    baseUrl,
    protocol: MANAGED_PROTOCOLS[category],
    builtin: true,
    keyConfigured: true,
  };
}

// Once: every non-empty service list gets the built-in service of its category.
function addBuiltinServices(settings: AppSettings): AppSettings {
  const next: AppSettings = { ...settings, providerChannelsMigrated: true };
  for (const category of CATEGORIES) {
    const list = serviceList(settings, category);
    const builtin = builtinServiceProfile(category);
    if (list.length > 0 && !list.some((profile) => profile.id === builtin.id)) {
      next[SERVICE_LIST_KEYS[category].list] = [...list, builtin];
    }
  }
  return next;
}

// Once: the built-in records join the library, and pools left entirely empty are filled from the built-in
// services.
function addBuiltinRecords(settings: AppSettings): AppSettings {
  const protocols = new Map<string, string>();
  for (const category of CATEGORIES) {
    for (const profile of serviceList(settings, category)) {
      if (profile.id === builtinServiceProfile(category).id) protocols.set(profile.id, profile.protocol);
    }
  }
  const library = listOf(settings.modelLibrary) as AiModelRecord[];
  const libraryIds = new Set(library.map((record) => (isRecord(record) ? textOf(record.id) : "")));
  const extended = [
    ...library,
    ...builtinModelRecords((id) => protocols.get(id)).filter((record) => !libraryIds.has(record.id)),
  ];
  const onBuiltinServices = extended.filter((r) => isRecord(r) && BUILTIN_SERVICE_IDS.includes(r.serviceId));
  const modelPools = listOf(settings.modelPools).map((pool) => {
    if (!isRecord(pool) || listOf(pool.modelIds).length > 0 || textOf(pool.defaultModelId)) return pool;
    const featureId = textOf(pool.featureId);
    const eligible = eligibleRecords(featureId, onBuiltinServices);
    const key = featureById(featureId)?.modelKey;
    const preferred = key ? eligible.find((record) => record.modelId === modelKeyFallback(key)) : undefined;
    return { featureId, modelIds: eligible.map((r) => r.id), defaultModelId: (preferred ?? eligible[0])?.id ?? "" };
  }) as AiModelPool[];
  return { ...settings, modelLibrary: extended, modelPools, providerModelLibraryMigrated: true };
}

function catalogueRecord(entry: unknown): AiModelRecord | undefined {
  if (!isRecord(entry) || !isServiceCategory(entry.category)) return undefined;
  const category = entry.category;
  const modelId = trimmedTextOf(entry.modelId);
  if (!modelId || entry.serviceId !== MANAGED_SERVICE_IDS[category]) return undefined;
  const capabilities = listOf(entry.capabilities).filter((c): c is string => typeof c === "string");
  const cost = entry.pointsCost;
  return {
    id: trimmedTextOf(entry.id) || joinedRecordId(category, MANAGED_SERVICE_IDS[category], modelId),
    serviceKind: serviceKindOf(category),
    serviceId: MANAGED_SERVICE_IDS[category],
    modelId,
    name: trimmedTextOf(entry.name),
    category,
    capabilities: capabilities.length > 0 ? capabilities : defaultCapabilities(category, ""),
    source: "builtin",
    protocol: isProtocolOf(category, entry.protocol)
      ? entry.protocol
      : inferModelProtocol(category, modelId, MANAGED_PROTOCOLS[category]),
    protocolExplicit: false,
    pointsCost: typeof cost === "number" && Number.isFinite(cost) ? cost : null,
  };
}

function restrictedPool(featureId: string, ids: unknown, wantedDefault: unknown, allowed: string[]): AiModelPool {
  const modelIds = unique(listOf(ids).filter((id): id is string => typeof id === "string" && allowed.includes(id)));
  const wanted = textOf(wantedDefault);
  return { featureId, modelIds, defaultModelId: modelIds.includes(wanted) ? wanted : (modelIds[0] ?? "") };
}

function managedPools(previous: AppSettings, catalogue: ManagedCatalogue, records: AiModelRecord[]): AiModelPool[] {
  const cataloguePools = isRecord(catalogue) && Array.isArray(catalogue.modelPools) ? catalogue.modelPools.filter(isRecord) : undefined;
  return FEATURES.map(({ id: featureId, category }) => {
    const eligible = eligibleRecords(featureId, records).map((record) => record.id);
    if (cataloguePools) {
      const pool = cataloguePools.find((p) => p.featureId === featureId);
      return pool ? restrictedPool(featureId, pool.modelIds, pool.defaultModelId, eligible) : restrictedPool(featureId, [], "", []);
    }
    const hadManagedRecord = previous.modelLibrary.some(
      (record) => record.category === category && isManagedServiceId(record.serviceId),
    );
    const previousPool = previous.defaultProviderModelPools?.find((pool) => pool.featureId === featureId);
    if (hadManagedRecord && previousPool) {
      return restrictedPool(featureId, previousPool.modelIds, previousPool.defaultModelId, eligible);
    }
    return restrictedPool(featureId, eligible, eligible[0], eligible);
  });
}

// `baseUrl` is the platform address for a managed service added now (see managedChannelAddress). A managed
// service already in a list keeps the address it was first saved with: the program refuses any other.
export function mergeManagedCatalogue(input: AppSettings, catalogue: ManagedCatalogue, baseUrl: string): AppSettings {
  let settings = input;
  if (!settings.providerChannelsMigrated) settings = addBuiltinServices(settings);
  if (!settings.providerModelLibraryMigrated) settings = addBuiltinRecords(settings);
  settings = normalizeServiceSettings(settings);
  const previous = settings;
  const custom = isCustomMode(previous);
  const platformAddress = trimmedBaseUrl(baseUrl) || trimmedBaseUrl(platformBaseUrl());

  const next: AppSettings = { ...previous, providerMode: custom ? "custom" : "default" };
  for (const category of CATEGORIES) {
    const keys = SERVICE_LIST_KEYS[category];
    const list = serviceList(previous, category);
    const own = list.filter((profile) => !isManagedServiceId(profile.id));
    const saved = list.find((profile) => profile.id === MANAGED_SERVICE_IDS[category]);
    next[keys.list] = [...own, managedProfile(category, saved?.baseUrl || platformAddress)];
    const active = previous[keys.active];
    next[keys.active] = custom && own.some((profile) => profile.id === active) ? active : MANAGED_SERVICE_IDS[category];
  }

  const records = listOf(isRecord(catalogue) ? catalogue.models : []).flatMap((entry) => catalogueRecord(entry) ?? []);
  next.modelLibrary = [...previous.modelLibrary.filter((record) => !isManagedServiceId(record.serviceId)), ...records];
  next.defaultProviderModelPools = managedPools(previous, catalogue, records);
  return normalizeServiceSettings(next);
}
