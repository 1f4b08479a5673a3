// What the platform manages for the signed-in account and the container keeps in line with it besides the
// catalogue (catalogueSync.ts): the managed templates and the template inbox. Every answer is applied only for the user
// it was fetched for.

import type { TemplateMessage } from "../appState";
import { errorText } from "../../lib/errorText";
import type { AppRuntime } from "../runtime";
import { mergeManagedTemplates } from "./managedTemplates";

// Resolves true when the templates were fetched, merged and applied; a sync asked for while one runs is dropped.
export function managedTemplateSync(rt: AppRuntime): () => Promise<boolean> {
  let running = false;
  return async () => {
    const userId = rt.userId();
    if (running || !userId) return false;
    running = true;
    try {
      const list = await rt.authenticated((session) => rt.env.platform.fetchManagedTemplates(session));
      const result = await rt.saveSettingsInTurn(userId, (current) =>
        rt.userId() === userId ? mergeManagedTemplates(current, list) : null,
      );
      return result?.applied === true;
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
