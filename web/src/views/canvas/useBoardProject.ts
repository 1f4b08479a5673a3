// The open project of the canvas with its undo copies. Every content change goes through `change`, which keeps
// the copy before it; viewport moves go through `setViewport` and are not undone. The project is the project
// list's active one and every change is written back to the list, which saves it, so the board outlives the
// page and the program. Run results written to the projects while the board is shown reach it as well.

import { useCallback, useEffect, useRef, useState } from "react";
import type { CanvasProject, Viewport } from "./board/boardRecords";
import { recordChange, undo as undoStep, type UndoStack } from "./board/undoHistory";
import { withStoryboardLinksMended } from "./nodes/storyboard/storyboardRun";
import { canvasProjects, type CanvasProjects, type CanvasProjectsSetup } from "./canvasProjects";
import type { CanvasProjectList, ProjectListState } from "./projectList";

export interface BoardProject {
  project: CanvasProject;
  change(update: (project: CanvasProject) => CanvasProject): void;
  setViewport(viewport: Viewport): void;
  // False when there was nothing to undo.
  undo(): boolean;
}

// The list's active project, or the first; a new one when the list holds none. The list checks a project's
// frame (id, name, lists, viewport) and keeps the nodes, links, groups and history as the board wrote them.
export function activeProject(list: CanvasProjectList): CanvasProject {
  const { projects, activeId }: ProjectListState = list.state();
  return withStoryboardLinksMended((projects.find((p) => p.id === activeId) ?? projects[0] ?? list.create()) as CanvasProject);
}

const VIEW_REST_MS = 400;

const onlyViewportMoved = (before: CanvasProject, after: CanvasProject) =>
  before.viewport !== after.viewport &&
  before.nodes === after.nodes &&
  before.links === after.links &&
  before.groups === after.groups &&
  before.history === after.history &&
  before.name === after.name &&
  before.updatedAt === after.updatedAt;

// The page's canvas projects while the canvas is shown: loaded once (React may run the effect twice), and saved
// once more when the view closes. The timer and the task follow-up run for the whole page (CanvasFollowUp).
export function useCanvasProjects(setup: CanvasProjectsSetup): CanvasProjects {
  const [projects] = useState(() => canvasProjects(setup));
  useEffect(() => {
    void projects.start();
    return () => void projects.list.saveDirty();
  }, [projects]);
  return projects;
}

export function useBoardProject(projects: CanvasProjects): BoardProject {
  const { list } = projects;
  const [project, setProject] = useState(() => activeProject(list));
  const stack = useRef<UndoStack>([]);
  // The copy last taken from the list; it needs no writing back.
  const fromList = useRef(project);

  useEffect(() => {
    let shown = { id: list.state().activeId, loaded: list.state().loaded };
    return list.subscribe(() => {
      const { activeId, loaded } = list.state();
      const next = activeProject(list);
      if (activeId === shown.id && loaded === shown.loaded) {
        // The list changed the open project itself (a rename, the stored copy after a save): the board takes
        // it unless the board holds a change the list has not seen yet, even one still waiting to be drawn.
        if (next === fromList.current) return;
        const seen = fromList.current;
        fromList.current = next;
        setProject((shownNow) => (shownNow === seen ? next : shownNow));
        return;
      }
      // Another project opened, or the stored projects arrived: the board shows the list's copy, and the undo
      // copies of the one before no longer apply.
      shown = { id: activeId, loaded };
      fromList.current = next;
      stack.current = [];
      setProject(next);
    });
  }, [list]);

  // A pan or a zoom changes the viewport on every frame: the list (which writes the whole project list to page
  // storage) takes it once the view has rested. Any other change goes to the list at once.
  const restingView = useRef<CanvasProject | null>(null);
  useEffect(() => {
    if (project === fromList.current) return;
    const push = (shown: CanvasProject) => {
      restingView.current = null;
      fromList.current = shown;
      list.update(shown);
    };
    if (!onlyViewportMoved(fromList.current, project)) return push(project);
    restingView.current = project;
    const timer = setTimeout(() => push(project), VIEW_REST_MS);
    return () => clearTimeout(timer);
  }, [list, project]);
  useEffect(
    () => () => {
      if (restingView.current) list.update(restingView.current);
    },
    [list],
  );

  const change = useCallback((update: (project: CanvasProject) => CanvasProject) => {
    setProject((before) => {
      const after = update(before);
      if (after === before) return before;
      stack.current = recordChange(stack.current, before, after);
      return { ...after, updatedAt: new Date().toISOString() };
    });
  }, []);

  const setViewport = useCallback((viewport: Viewport) => setProject((current) => ({ ...current, viewport })), []);

  // Results that arrive from outside (a submitted task, a finished video) are no step of the user's to undo.
  const shown = useRef(project);
  shown.current = project;
  useEffect(
    () =>
      projects.show({
        shows: () => shown.current,
        hear: (projectId, update) =>
          setProject((current) => {
            if (current.id !== projectId) return current;
            const next = update(current);
            return next === current ? current : { ...next, updatedAt: new Date().toISOString() };
          }),
      }),
    [projects],
  );

  const undo = useCallback(() => {
    const step = undoStep(stack.current);
    if (!step) return false;
    stack.current = step.stack;
    setProject((current) => ({ ...step.project, viewport: current.viewport }));
    return true;
  }, []);

  return { project, change, setViewport, undo };
}
