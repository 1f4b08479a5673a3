// The one owner of the canvas projects while the page runs: the project list (with the bin and the saving to
// page storage and to the program's disk copy) and each project's undo steps. The board reads it through
// `useSyncExternalStore` and sends its edits here as functions; a run sends its answers here too, whichever page
// is shown by then, so there is no second copy of a project to fall behind.
//
// Only the user's own edits become undo steps, recorded as what they changed: undo takes that back on the
// project as it stands, so an answer that came after the step stays.

import { CanvasProjectList, type ProjectListEnvironment, type ProjectListState } from "./projectList/projectList";
import type { CanvasProject, Viewport } from "./projectRecords";
import { recordStep, undoStep, type UndoStack } from "./projectHistory";

export type ProjectUpdate = (project: CanvasProject) => CanvasProject;

// Who changed a project: the user's edits are undone step by step; a run's answer or a repair the page makes
// is not the user's to undo.
export type EditSource = "user" | "program";

export type CanvasStoreSetup = Pick<ProjectListEnvironment, "bridge" | "storage" | "notify" | "now" | "newId">;

export interface RunTarget {
  // The project as it stands; the last copy seen once it was deleted (writes to it then go nowhere).
  project(): CanvasProject;
  write(update: ProjectUpdate): void;
}

export class CanvasStore {
  readonly list: CanvasProjectList;
  private readonly steps = new Map<string, UndoStack>();
  private readonly now: () => Date;
  private starting: Promise<void> | null = null;

  constructor(setup: CanvasStoreSetup) {
    this.list = new CanvasProjectList(setup);
    this.now = setup.now ?? (() => new Date());
  }

  subscribe = (listener: () => void): (() => void) => this.list.subscribe(listener);
  snapshot = (): ProjectListState => this.list.state();

  // The first load of the stored projects, once however often it is asked for.
  start(): Promise<void> {
    return (this.starting ??= this.list.start());
  }

  // The open project: the list's active one, or its first (the list always holds one).
  active(): CanvasProject {
    const { projects, activeId } = this.list.state();
    return projects.find((p) => p.id === activeId) ?? projects[0]!;
  }

  project(id: string): CanvasProject | undefined {
    return this.list.state().projects.find((p) => p.id === id);
  }

  // One change of a project. An update that returns the project as it was changes nothing.
  edit(projectId: string, update: ProjectUpdate, source: EditSource = "user"): void {
    const before = this.project(projectId);
    if (!before) return;
    const after = update(before);
    if (after === before) return;
    if (source === "user") this.steps.set(projectId, recordStep(this.steps.get(projectId) ?? [], before, after));
    this.list.update({ ...after, updatedAt: this.now().toISOString() });
  }

  // Where the view stands is no content: it records no step and leaves the time of the last change.
  setViewport(projectId: string, viewport: Viewport): void {
    const project = this.project(projectId);
    if (project && project.viewport !== viewport) this.list.update({ ...project, viewport });
  }

  // Takes back the user's last step on the project; false when there was none.
  undo(projectId: string): boolean {
    const project = this.project(projectId);
    const stepped = project && undoStep(this.steps.get(projectId) ?? [], project);
    if (!stepped) return false;
    this.steps.set(projectId, stepped.stack);
    this.list.update({ ...stepped.project, updatedAt: this.now().toISOString() });
    return true;
  }

  // A project deleted for good leaves the store (its steps with it) before its stored copy is removed, so no
  // save still waiting can write it back.
  deleteForGood(projectId: string): Promise<void> {
    this.steps.delete(projectId);
    return this.list.deleteForGood(projectId);
  }

  // What a run started on a project reads and writes until its last answer: that project, whether or not it is
  // still shown by then. Its writes are no steps of the user's.
  runTarget(projectId: string): RunTarget {
    let last = this.project(projectId)!;
    return {
      project: () => (last = this.project(projectId) ?? last),
      write: (update) => this.edit(projectId, update, "program"),
    };
  }
}
