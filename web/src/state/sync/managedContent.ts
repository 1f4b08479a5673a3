// What the platform manages for the signed-in account and the container keeps in line with it: the managed
// channel's catalogue, the managed templates and the template inbox. Every answer is applied only for the user
// it was fetched for.

import { saveSettings } from "../../bridge/commands/settings";
import type { AppSettings } from "../../bridge/settingsRecords";
import { CatalogueFailure } from "../../platform/managedCatalogue";
import type { TemplateMessage } from "../appState";
import { errorText } from "../errorText";
import type { AppRuntime } from "../runtime";
import { mergeManagedTemplates } from "./managedTemplates";

// The catalogue merged into `settings` and saved for the user; at start and on an account switch a catalogue
// that cannot be fetched counts as empty.
export function withManagedCatalogue(rt: AppRuntime, settings: AppSettings, onFailure: CatalogueFailure): Promise<AppSettings> {
  return rt.authenticated((session) => rt.env.platform.loadManagedCatalogue(settings, session, onFailure));
}

// One reload run, for the managed channel only; on a failed fetch the settings stay as they are.
export async function reloadCatalogue(rt: AppRuntime): Promise<void> {
  const userId = rt.userId();
  const settings = rt.state().settings;
  if (!userId || settings.providerMode !== "default") return;
  try {
    const merged = await withManagedCatalogue(rt, settings, CatalogueFailure.KeepSettings);
    if (rt.userId() === userId && merged !== settings) rt.applySettings(merged);
  } catch (error) {
    console.warn("Unable to reload the default provider catalog:", errorText(error));
  }
}

// Resolves true when the templates were fetched, merged and applied; a sync asked for while one runs is dropped.
export function managedTemplateSync(rt: AppRuntime): () => Promise<boolean> {
  let running = false;
  return async () => {
    const userId = rt.userId();
    if (running || !userId) return false;
    running = true;
    try {
      const list = await rt.authenticated((session) => rt.env.platform.fetchManagedTemplates(session));
      if (rt.userId() !== userId) return false;
      const saved = await saveSettings(mergeManagedTemplates(rt.state().settings, list), userId);
      if (rt.userId() !== userId) return false;
      rt.applySettings(saved);
      return true;
    } catch (error) {
      console.warn("Unable to sync managed templates:", errorText(error));
      return false;
    } finally {
      running = false;
    }
  };
}

// Loads the inbox; of overlapping loads only the last one started is applied, and only for the same user.
export async function loadTemplateInbox(rt: AppRuntime): Promise<void> {
  const generation = ++rt.inboxGeneration;
  const userId = rt.userId();
  if (!userId) {
    rt.store.set({ templateMessages: [] });
    return;
  }
  const messages = await rt.authenticated((session) => rt.env.platform.fetchTemplateMessages(session));
  if (generation !== rt.inboxGeneration || rt.userId() !== userId) return;
  rt.store.set({ templateMessages: (Array.isArray(messages) ? messages : []) as TemplateMessage[] });
}
