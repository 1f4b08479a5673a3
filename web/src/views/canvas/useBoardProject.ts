// The open project of the canvas, read from the app's canvas store. Every content change goes through
// `change` and becomes an undo step; viewport moves go through `setViewport` and are not undone. Edits are
// functions of the project as the store holds it, so an answer that arrived meanwhile is never overwritten.

import { useCallback, useEffect, useSyncExternalStore } from "react";
import type { CanvasStore } from "../../state/canvas/canvasStore";
import type { CanvasProject, Viewport } from "./board/boardRecords";
import { viewportInBounds } from "./board/viewport";
import { withStoryboardLinksMended } from "./nodes/storyboard/storyboardRun";

export interface BoardProject {
  project: CanvasProject;
  // The open project as the store holds it now, for handlers that run after the last draw.
  current(): CanvasProject;
  change(update: (project: CanvasProject) => CanvasProject): void;
  setViewport(viewport: Viewport): void;
  // False when there was nothing to undo.
  undo(): boolean;
}

const openProject = (store: CanvasStore) => store.active();

// The projects are loaded once for the page (the store ignores a second start) and saved once more when the
// canvas closes.
export function useCanvasStart(store: CanvasStore): void {
  useEffect(() => {
    void store.start();
    return () => void store.list.saveDirty();
  }, [store]);
}

export function useBoardProject(store: CanvasStore): BoardProject {
  const state = useSyncExternalStore(store.subscribe, store.snapshot);
  const project = state.projects.find((p) => p.id === state.activeId) ?? state.projects[0]!;

  // Boards stored before storyboard frames docked on the left are mended when they open, and a stored zoom
  // outside the board's bounds is brought within them; no step of the user's.
  useEffect(() => {
    store.edit(project.id, withStoryboardLinksMended, "program");
    const opened = store.project(project.id);
    if (opened) store.setViewport(project.id, viewportInBounds(opened.viewport));
  }, [store, project.id, state.loaded]);

  const current = useCallback(() => openProject(store), [store]);
  const change = useCallback((update: (project: CanvasProject) => CanvasProject) => store.edit(openProject(store).id, update), [store]);
  const setViewport = useCallback((viewport: Viewport) => store.setViewport(openProject(store).id, viewport), [store]);
  const undo = useCallback(() => store.undo(openProject(store).id), [store]);
  return { project, current, change, setViewport, undo };
}
