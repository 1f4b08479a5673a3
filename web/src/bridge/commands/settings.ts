// The start-up bundle and the settings save, as the program keeps them; the state brings what it reads into the
// page's settings normal form.

import { trimText } from "../../lib/text";
import { call } from "../pageCommands";
import type { AppSettings } from "../settingsRecords";
import type { BootstrapBundle } from "../workRecords";

// The program keeps no corner radius. The account id goes as it is, even empty: the program decides what a save
// without an account may do.
export function saveSettings(settings: AppSettings, accountId: string | null | undefined): Promise<AppSettings> {
  return call<AppSettings>("save_settings", { settings: { ...settings, cornerRadius: 0 }, expectedAccountId: trimText(accountId ?? "") });
}

// Everything stored, once at start, as the program keeps it; the state brings its settings into the page's
// normal form.
export async function bootstrapApp(): Promise<BootstrapBundle> {
  return call<BootstrapBundle>("bootstrap_app");
}
