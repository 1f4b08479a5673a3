// Fetches the managed channel's catalogue, merges it into the settings and saves the result for the user.

import { saveSettings } from "../bridge/commands/settings";
import type { PlatformSession } from "../bridge/platformRecords";
import type { AppSettings } from "../bridge/settingsRecords";
import { EMPTY_CATALOGUE, mergeManagedCatalogue, type ManagedCatalogue } from "../state/settings/catalogue";
import { platformBaseUrl } from "./buildConfig";
import { fetchDefaultProviderCatalog } from "./content";

// What to do when the catalogue cannot be fetched: keep the settings as they are (a reload announced by the
// platform), or merge the empty catalogue (start-up and account switch).
export const CatalogueFailure = { KeepSettings: "keep-settings", MergeEmpty: "merge-empty" } as const;
export type CatalogueFailure = (typeof CatalogueFailure)[keyof typeof CatalogueFailure];

export async function loadManagedCatalogue(
  settings: AppSettings,
  session: PlatformSession,
  onFailure: CatalogueFailure,
): Promise<AppSettings> {
  let catalogue: ManagedCatalogue;
  try {
    catalogue = await fetchDefaultProviderCatalog(session);
  } catch (error) {
    console.warn("Unable to load default provider catalog:", error);
    if (onFailure === CatalogueFailure.KeepSettings) return settings;
    catalogue = EMPTY_CATALOGUE;
  }
  const merged = mergeManagedCatalogue(settings, catalogue, session.apiBaseUrl || platformBaseUrl());
  return saveSettings(merged, session.user.id);
}
