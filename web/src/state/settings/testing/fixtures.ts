// Small builders for settings values in page tests.
import type { AiModelRecord, ApiServiceProfile, AppSettings, ServiceCategory } from "../../../bridge/settingsRecords";
import { overPageDefaults } from "../normalize";

export const RELAY = "https://relay.example";

export function profile(id: string, protocol: string, extra: Partial<ApiServiceProfile> = {}): ApiServiceProfile {
  return { id, name: `服务 ${id}`, baseUrl: `https://${id}.example/v1`, protocol, builtin: false, keyConfigured: false, ...extra };
}

export function record(category: ServiceCategory, serviceId: string, modelId: string, extra: Partial<AiModelRecord> = {}): AiModelRecord {
  return {
    id: `${category}:${serviceId}:${modelId}`,
    serviceKind: category === "text" ? "chat" : category,
    serviceId,
    modelId,
    name: modelId,
    category,
    capabilities: [],
    source: "manual",
    protocol: null,
    protocolExplicit: false,
    pointsCost: null,
    ...extra,
  };
}

// A settings value over the page defaults, as the normalisers receive one.
export function settingsWith(fields: Partial<AppSettings> | Record<string, unknown>): AppSettings {
  return overPageDefaults(fields);
}
