// Undo keeps up to 100 earlier copies of each project. A change counts only when it alters the content: a new
// `updatedAt` or a moved viewport alone records nothing.

import type { CanvasProject } from "./boardRecords";

export const UNDO_LIMIT = 100;

export type UndoStack = readonly CanvasProject[];

function content(project: CanvasProject): string {
  const { updatedAt: _updatedAt, viewport: _viewport, ...rest } = project;
  return JSON.stringify(rest);
}

export function sameContent(a: CanvasProject, b: CanvasProject): boolean {
  return content(a) === content(b);
}

// The stack after `before` became `after`.
export function recordChange(stack: UndoStack, before: CanvasProject, after: CanvasProject): UndoStack {
  if (sameContent(before, after)) return stack;
  const grown = [...stack, before];
  return grown.length > UNDO_LIMIT ? grown.slice(grown.length - UNDO_LIMIT) : grown;
}

// The copy to restore and the stack without it; null when there is nothing to undo.
export function undo(stack: UndoStack): { project: CanvasProject; stack: UndoStack } | null {
  if (stack.length === 0) return null;
  return { project: stack[stack.length - 1]!, stack: stack.slice(0, -1) };
}

export const UNDONE_NOTICE = { title: "已撤回", message: "画布已恢复到上一步。" };
