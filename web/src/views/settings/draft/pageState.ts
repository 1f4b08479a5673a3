// The settings page's own state outside React: the draft, the last saved record and the marks of running work.
// Asynchronous flows read it after every wait, so they always see the current draft, and the page's guards
// read it at the moment an event asks.

import type { AppSettings } from "../../../bridge/settingsRecords";
import { Store } from "../../../state/store";
import { draftAfterIncoming, isUnsaved, sameSettings } from "./draftSync";

export interface SettingsPageState {
  saved: AppSettings;
  draft: AppSettings;
  // The page's own saves under way; while one finishes, incoming settings keep the user's edits.
  ownSaves: number;
  // "保存设置" or "保存更改".
  saving: boolean;
  cleanupRunning: boolean;
  // A discovery started from the model pane.
  paneDiscovering: boolean;
  // An action of the provider dialog (save, test, discovery).
  dialogBusy: boolean;
  // The provider dialog holds changes that are not saved.
  editorUnsaved: boolean;
}

export type SettingsPageStore = Store<SettingsPageState>;

export function createSettingsPageStore(settings: AppSettings): SettingsPageStore {
  return new Store<SettingsPageState>({
    saved: settings,
    draft: settings,
    ownSaves: 0,
    saving: false,
    cleanupRunning: false,
    paneDiscovering: false,
    dialogBusy: false,
    editorUnsaved: false,
  });
}

// The page counts as busy (its controls disabled) while these run; a dialog action alone does not.
export function pageBusy(state: SettingsPageState): boolean {
  return state.saving || state.cleanupRunning || state.paneDiscovering;
}

// Tabs and leaving are refused while any work runs, the dialog's included.
export function workRunning(state: SettingsPageState): boolean {
  return pageBusy(state) || state.dialogBusy;
}

export function draftUnsaved(state: SettingsPageState): boolean {
  return isUnsaved(state.draft, state.saved);
}

export function updateDraft(store: SettingsPageStore, change: (draft: AppSettings) => AppSettings): void {
  store.set((s) => ({ draft: change(s.draft) }));
}

// The container's settings changed while the page is open.
export function receiveSettings(store: SettingsPageStore, incoming: AppSettings): void {
  const state = store.get();
  if (sameSettings(incoming, state.saved)) return;
  const keepEdits = state.ownSaves > 0 || draftUnsaved(state);
  store.set({ saved: incoming, draft: draftAfterIncoming(state.draft, state.saved, incoming, keepEdits) });
}

// Another account's settings: edits made for the previous account must never be saved into this one.
export function resetDraft(store: SettingsPageStore, settings: AppSettings): void {
  store.set({ saved: settings, draft: settings });
}

// Runs one of the page's own saves, marked so that the settings it changes on the way keep the user's edits.
export async function ownSave<T>(store: SettingsPageStore, run: () => Promise<T>): Promise<T> {
  store.set((s) => ({ ownSaves: s.ownSaves + 1 }));
  try {
    return await run();
  } finally {
    store.set((s) => ({ ownSaves: s.ownSaves - 1 }));
  }
}
