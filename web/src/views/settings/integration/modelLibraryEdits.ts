// Edits of the model library from the model pane: new records from discovery or by hand, moving a record to
// another category, deleting one, and the pools that follow those changes.

import type { AiModelPool, AiModelRecord, ApiServiceProfile, AppSettings, ServiceCategory } from "../../../bridge/settingsRecords";
import {
  defaultCapabilities,
  isManagedServiceId,
  joinedRecordId,
  serviceKindOf,
} from "../../../state/settings/features";
import { activeService, findService, serviceList } from "../../../state/settings/lookup";
import { inferModelProtocol, isServiceCategory } from "../../../state/settings/protocols";
import { trimText } from "../../../lib/text";

export const CATEGORY_LABELS: Record<ServiceCategory, string> = { video: "视频", image: "图像", text: "文字" };
export const SOURCE_LABELS: Record<string, string> = { builtin: "内置", discovered: "API 识别", manual: "手动添加" };
export const REMOVED_SERVICE_NAME = "服务已移除";

export type CapabilityKind = "general" | "speech";
export type RecordSource = "manual" | "discovered";

// Model ids of speech-to-text models, whatever the user chose.
const SPEECH_MODEL = /whisper|transcrib|speech[-_/ ]?to[-_/ ]?text|\basr\b/i;

export function isSpeechModel(modelId: string): boolean {
  return SPEECH_MODEL.test(modelId);
}

export function capabilitiesFor(category: ServiceCategory, modelId: string, kind: CapabilityKind = "general"): string[] {
  if (category === "text") return kind === "speech" || isSpeechModel(modelId) ? ["speech-to-text"] : ["chat", "vision"];
  return defaultCapabilities(category, modelId);
}

export function newRecord(
  category: ServiceCategory,
  serviceId: string,
  typedModelId: string,
  source: RecordSource,
  protocol: string,
  capabilityKind: CapabilityKind = "general",
): AiModelRecord {
  const modelId = trimText(typedModelId);
  return {
    id: joinedRecordId(category, serviceId, modelId),
    serviceKind: serviceKindOf(category),
    serviceId,
    modelId,
    name: modelId,
    category,
    capabilities: capabilitiesFor(category, modelId, capabilityKind),
    source,
    protocol,
    protocolExplicit: true,
    pointsCost: null,
  };
}

export function recordDisplayName(record: AiModelRecord): string {
  return trimText(record.name) || record.modelId;
}

export function recordServiceName(settings: AppSettings, record: AiModelRecord): string {
  if (!isServiceCategory(record.category)) return REMOVED_SERVICE_NAME;
  return findService(settings, record.category, record.serviceId)?.name ?? REMOVED_SERVICE_NAME;
}

// The records the custom mode shows: those not on a managed service.
export function shownRecords(settings: AppSettings): AiModelRecord[] {
  return settings.modelLibrary.filter((record) => !isManagedServiceId(record.serviceId));
}

// True when every blank-separated word of the search occurs in the text (both lower-cased).
export function matchesEveryWord(text: string, search: string): boolean {
  const haystack = text.toLowerCase();
  return search
    .toLowerCase()
    .split(/\s+/)
    .filter(Boolean)
    .every((word) => haystack.includes(word));
}

// The model list's search: the whole trimmed text within name, model id and service name.
export function recordMatchesSearch(settings: AppSettings, record: AiModelRecord, search: string): boolean {
  const needle = trimText(search).toLowerCase();
  if (!needle) return true;
  const text = [recordDisplayName(record), record.modelId, recordServiceName(settings, record)].join(" ");
  return text.toLowerCase().includes(needle);
}

export function customCategoryProfiles(settings: AppSettings, category: ServiceCategory): ApiServiceProfile[] {
  return serviceList(settings, category).filter((profile) => !isManagedServiceId(profile.id));
}

// The profile new models of the category are filed under: the one last chosen, else the active one, else the
// first non-managed profile.
export function libraryService(
  settings: AppSettings,
  category: ServiceCategory,
  chosenId: string | undefined,
): ApiServiceProfile | undefined {
  const profiles = customCategoryProfiles(settings, category);
  const activeId = activeService(settings, category)?.id;
  return (
    profiles.find((profile) => profile.id === chosenId) ??
    profiles.find((profile) => profile.id === activeId) ??
    profiles[0]
  );
}

export function isFiled(settings: AppSettings, category: ServiceCategory, serviceId: string, modelId: string): boolean {
  const id = trimText(modelId);
  return settings.modelLibrary.some(
    (record) => record.category === category && record.serviceId === serviceId && record.modelId === id,
  );
}

// Pools without the given record ids; a pool whose default left takes its first remaining id.
export function poolsWithout(pools: AiModelPool[], recordIds: ReadonlySet<string>): AiModelPool[] {
  return pools.map((pool) => {
    const modelIds = pool.modelIds.filter((id) => !recordIds.has(id));
    const defaultModelId = modelIds.includes(pool.defaultModelId) ? pool.defaultModelId : (modelIds[0] ?? "");
    return { ...pool, modelIds, defaultModelId };
  });
}

// "加入当前库": undefined when the service is managed or the model is filed already.
export function withManualRecord(
  settings: AppSettings,
  category: ServiceCategory,
  service: ApiServiceProfile,
  modelId: string,
  protocol: string,
  capabilityKind: CapabilityKind,
): AppSettings | undefined {
  if (!trimText(modelId) || isManagedServiceId(service.id)) return undefined;
  const record = newRecord(category, service.id, modelId, "manual", protocol, capabilityKind);
  const exists = settings.modelLibrary.some((entry) => entry.id === record.id);
  if (exists || isFiled(settings, category, service.id, modelId)) return undefined;
  return { ...settings, modelLibrary: [...settings.modelLibrary, record] };
}

// Discovered ids the user selected become records; ids filed already are skipped.
export function withDiscoveredRecords(
  settings: AppSettings,
  category: ServiceCategory,
  service: ApiServiceProfile,
  selectedIds: readonly string[],
  protocolOf: (modelId: string) => string,
): { settings: AppSettings; added: number } {
  const records: AiModelRecord[] = [];
  for (const selected of selectedIds) {
    const modelId = trimText(selected);
    if (!modelId || isFiled(settings, category, service.id, modelId)) continue;
    if (records.some((record) => record.modelId === modelId)) continue;
    records.push(newRecord(category, service.id, modelId, "discovered", protocolOf(selected)));
  }
  return { settings: { ...settings, modelLibrary: [...settings.modelLibrary, ...records] }, added: records.length };
}

export function withoutRecord(settings: AppSettings, recordId: string): AppSettings {
  return {
    ...settings,
    modelLibrary: settings.modelLibrary.filter((record) => record.id !== recordId),
    modelPools: poolsWithout(settings.modelPools, new Set([recordId])),
  };
}

export function withRecordProtocol(settings: AppSettings, recordId: string, protocol: string): AppSettings {
  return {
    ...settings,
    modelLibrary: settings.modelLibrary.map((record) =>
      record.id === recordId ? { ...record, protocol, protocolExplicit: true } : record,
    ),
  };
}

export type MoveResult = { settings: AppSettings; name: string } | { refusal: string };

// Moves a record to another category's service: the active one when it is not managed, else the first
// non-managed one.
export function movedRecord(settings: AppSettings, recordId: string, target: ServiceCategory): MoveResult {
  const record = settings.modelLibrary.find((entry) => entry.id === recordId);
  if (!record) return { refusal: `请先为${CATEGORY_LABELS[target]}模型配置至少一个服务。` };
  const active = activeService(settings, target);
  const service = active && !isManagedServiceId(active.id) ? active : customCategoryProfiles(settings, target)[0];
  if (!service) return { refusal: `请先为${CATEGORY_LABELS[target]}模型配置至少一个服务。` };
  const newId = joinedRecordId(target, service.id, record.modelId);
  const existing = settings.modelLibrary.find((entry) => entry.id === newId);
  const moved: AiModelRecord = existing ?? {
    ...record,
    id: newId,
    serviceKind: serviceKindOf(target),
    serviceId: service.id,
    category: target,
    capabilities: capabilitiesFor(target, record.modelId),
    protocol: inferModelProtocol(target, record.modelId, ""),
    protocolExplicit: false,
  };
  const gone = new Set([record.id, newId]);
  return {
    settings: {
      ...settings,
      modelLibrary: [...settings.modelLibrary.filter((entry) => !gone.has(entry.id)), moved],
      modelPools: poolsWithout(settings.modelPools, gone),
    },
    name: recordDisplayName(moved),
  };
}
