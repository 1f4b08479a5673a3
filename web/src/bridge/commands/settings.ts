// The start-up bundle and the settings save, both seen through the page's settings normal form.

import { normalizeSettings } from "../../state/settings/normalize";
import { trimText } from "../../lib/text";
import { call } from "../pageCommands";
import type { AppSettings } from "../settingsRecords";
import type { BootstrapBundle } from "../workRecords";

// Sends the page's normal form (the program keeps no corner radius) and answers the saved record in it again.
// The account id goes as it is, even empty: the program decides what a save without an account may do.
export async function saveSettings(settings: AppSettings, accountId: string | null | undefined): Promise<AppSettings> {
  const saved = await call<AppSettings>("save_settings", {
    settings: { ...normalizeSettings(settings), cornerRadius: 0 },
    expectedAccountId: trimText(accountId ?? ""),
  });
  return normalizeSettings(saved);
}

const sameJson = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

// Everything stored, once at start. When the page's normal form changed the model library or the pools (a
// migration), the result is saved at once; a failed save does not stop the start.
export async function bootstrapApp(accountId: string | null | undefined): Promise<BootstrapBundle> {
  const bundle = await call<BootstrapBundle>("bootstrap_app");
  const received = bundle.settings;
  let settings = normalizeSettings(received);
  if (!sameJson(received?.modelLibrary, settings.modelLibrary) || !sameJson(received?.modelPools, settings.modelPools)) {
    try {
      settings = await saveSettings(settings, accountId);
    } catch (error) {
      console.error("Unable to persist migrated model configuration:", error);
    }
  }
  return { ...bundle, settings };
}
