// The page's normal form of a settings record it receives: laid over the page's defaults key by key, then the
// template lists, then the services, model library and pools. The program has the last word at its next read.

import { saveSettings } from "../../bridge/commands/settings";
import { APP_SETTINGS_KEYS, type AppSettings } from "../../bridge/settingsRecords";
import { pageDefaultSettings } from "./defaults";
import { normalizeServiceSettings } from "./services";
import { normalizeTemplateSettings } from "./templates";
import { isRecord } from "../../lib/text";

// Only the record's own keys survive, in the program's order; a key the record lacks takes the page default,
// and the managed pools stay absent unless a list was received.
export function overPageDefaults(received: unknown): AppSettings {
  const source = isRecord(received) ? received : {};
  const defaults = pageDefaultSettings() as unknown as Record<string, unknown>;
  const merged: Record<string, unknown> = {};
  for (const key of APP_SETTINGS_KEYS) {
    const value = Object.hasOwn(source, key) && source[key] !== undefined ? source[key] : defaults[key];
    if (key === "defaultProviderModelPools" && !Array.isArray(value)) continue;
    merged[key] = value;
  }
  return merged as unknown as AppSettings;
}

export function normalizeSettings(received: unknown): AppSettings {
  return normalizeServiceSettings(normalizeTemplateSettings(overPageDefaults(received)));
}

// Saves the settings in the page's normal form and answers the saved record in it again.
export async function saveNormalSettings(settings: AppSettings, accountId: string | null | undefined): Promise<AppSettings> {
  return normalizeSettings(await saveSettings(normalizeSettings(settings), accountId));
}
