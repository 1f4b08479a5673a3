// When the list saves and purges by itself: every `canvasAutoSaveIntervalSeconds`, when the page is hidden or
// unloaded, and a bin purge every 60 seconds. The canvas view attaches this while it is shown and calls the
// returned function (which saves once more) when it closes.

import type { CanvasProjectList, SaveState } from "./projectList";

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

// The interval as the save line says it: whole minutes in minutes, anything else in seconds.
export function intervalText(seconds: number): string {
  return seconds % 60 === 0 ? `${seconds / 60} 分钟` : `${seconds} 秒`;
}

const SAVE_TEXTS: Record<SaveState, (interval: string) => string> = {
  loading: () => "读取项目",
  waiting: (interval) => `等待自动保存 · ${interval}`,
  saving: () => "正在保存",
  failed: () => "保存失败 · 将自动重试",
  saved: () => "已保存到本地",
};

export function saveLine(state: SaveState, intervalSetting: unknown, outputFolder: string): { text: string; tooltip: string } {
  const interval = intervalText(autosaveIntervalSeconds(intervalSetting));
  return { text: SAVE_TEXTS[state](interval), tooltip: `项目文件保存在 ${outputFolder}/Velmora AI Projects；每 ${interval} 自动保存` };
}
