// Undo and redo of the open project: the states before each change, the last 80 kept.

import type { VideoEditProject } from "./editorProject";

export const HISTORY_LIMIT = 80;

export interface EditorHistory {
  undo: VideoEditProject[];
  redo: VideoEditProject[];
}

export const EMPTY_HISTORY: EditorHistory = { undo: [], redo: [] };

export function recordChange(history: EditorHistory, before: VideoEditProject): EditorHistory {
  return { undo: [...history.undo, before].slice(-HISTORY_LIMIT), redo: [] };
}

// Swaps the current state with the last one of the list; null when there is nothing to go back (or forward) to.
export function stepHistory(
  history: EditorHistory,
  current: VideoEditProject,
  direction: "undo" | "redo",
  now: string,
): { history: EditorHistory; project: VideoEditProject } | null {
  const from = direction === "undo" ? history.undo : history.redo;
  const target = from.at(-1);
  if (!target) return null;
  const rest = from.slice(0, -1);
  const to = direction === "undo" ? history.redo : history.undo;
  const swapped = [...to, current].slice(-HISTORY_LIMIT);
  return {
    history: direction === "undo" ? { undo: rest, redo: swapped } : { undo: swapped, redo: rest },
    project: { ...target, updatedAt: now },
  };
}
