// The open project of the canvas with its undo copies. Every content change goes through `change`, which keeps
// the copy before it; viewport moves go through `setViewport` and are not undone.

import { useCallback, useRef, useState } from "react";
import type { CanvasProject, Viewport } from "./board/boardRecords";
import { recordChange, undo as undoStep, type UndoStack } from "./board/undoHistory";

function localDate(now: Date): string {
  const pad = (value: number) => String(value).padStart(2, "0");
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

export function emptyProject(now = new Date()): CanvasProject {
  const time = now.toISOString();
  return {
    id: crypto.randomUUID(),
    name: `${localDate(now)} 项目`,
    nodes: [],
    links: [],
    groups: [],
    history: [],
    viewport: { x: 0, y: 0, zoom: 1 },
    createdAt: time,
    updatedAt: time,
  };
}

export interface BoardProject {
  project: CanvasProject;
  change(update: (project: CanvasProject) => CanvasProject): void;
  setViewport(viewport: Viewport): void;
  // Results that arrive from outside (finished tasks) are no step of the user's to undo.
  absorb(update: (project: CanvasProject) => CanvasProject): void;
  // False when there was nothing to undo.
  undo(): boolean;
}

export function useBoardProject(initial: () => CanvasProject): BoardProject {
  const [project, setProject] = useState(initial);
  const stack = useRef<UndoStack>([]);

  const change = useCallback((update: (project: CanvasProject) => CanvasProject) => {
    setProject((before) => {
      const after = update(before);
      if (after === before) return before;
      stack.current = recordChange(stack.current, before, after);
      return { ...after, updatedAt: new Date().toISOString() };
    });
  }, []);

  const setViewport = useCallback((viewport: Viewport) => setProject((current) => ({ ...current, viewport })), []);

  const absorb = useCallback(
    (update: (project: CanvasProject) => CanvasProject) =>
      setProject((current) => {
        const next = update(current);
        return next === current ? current : { ...next, updatedAt: new Date().toISOString() };
      }),
    [],
  );

  const undo = useCallback(() => {
    const step = undoStep(stack.current);
    if (!step) return false;
    stack.current = step.stack;
    setProject((current) => ({ ...step.project, viewport: current.viewport }));
    return true;
  }, []);

  return { project, change, setViewport, absorb, undo };
}
