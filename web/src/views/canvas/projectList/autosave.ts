// When the list saves and purges by itself: every `canvasAutoSaveIntervalSeconds`, when the page is hidden or
// unloaded, and a bin purge every 60 seconds. The canvas view attaches this while it is shown and calls the
// returned function (which saves once more) when it closes.

import type { CanvasProjectList } from "./projectList";

export const PURGE_INTERVAL_MS = 60_000;

// The setting clamped to 10..3600 seconds; 60 when it is not a number.
export function autosaveIntervalSeconds(value: unknown): number {
  if (typeof value !== "number" || Number.isNaN(value)) return 60;
  return Math.min(3600, Math.max(10, value));
}

export function attachAutosave(list: CanvasProjectList, intervalSetting: unknown, page: Window = window): () => void {
  const save = () => void list.saveDirty();
  const onHidden = () => {
    if (page.document.visibilityState === "hidden") save();
  };
  const saving = page.setInterval(save, autosaveIntervalSeconds(intervalSetting) * 1000);
  const purging = page.setInterval(() => void list.purgeExpired(), PURGE_INTERVAL_MS);
  page.document.addEventListener("visibilitychange", onHidden);
  page.addEventListener("pagehide", save);
  page.addEventListener("beforeunload", save);
  return () => {
    page.clearInterval(saving);
    page.clearInterval(purging);
    page.document.removeEventListener("visibilitychange", onHidden);
    page.removeEventListener("pagehide", save);
    page.removeEventListener("beforeunload", save);
    save();
  };
}
