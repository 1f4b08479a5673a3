// The start-up bundle and the settings save; a saved record comes back in the page's settings normal form.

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

// Everything stored, once at start, as the program keeps it; the state brings its settings into the page's
// normal form.
export async function bootstrapApp(): Promise<BootstrapBundle> {
  return call<BootstrapBundle>("bootstrap_app");
}
