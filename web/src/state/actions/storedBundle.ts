// The load of everything stored, with the settings in the page's normal form. When that form changed the model
// library or the pools (a record of an older version), the result is saved at once; a failed save does not stop
// the start.

import { bootstrapApp } from "../../bridge/commands/settings";
import type { BootstrapBundle } from "../../bridge/workRecords";
import { normalizeSettings, saveNormalSettings } from "../settings/normalize";

const sameJson = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

export async function loadStoredBundle(accountId: string | null | undefined): Promise<BootstrapBundle> {
  const bundle = await bootstrapApp();
  const received = bundle.settings;
  let settings = normalizeSettings(received);
  if (!sameJson(received?.modelLibrary, settings.modelLibrary) || !sameJson(received?.modelPools, settings.modelPools)) {
    try {
      settings = await saveNormalSettings(settings, accountId);
    } catch (error) {
      console.error("Unable to persist migrated model configuration:", error);
    }
  }
  return { ...bundle, settings };
}
