// The canvas projects for as long as the page runs, not only while the canvas is shown: a run's answer (the
// task a submission returns, a finished video) can come back after the user went to another page, and it must
// still land in its project. The project list lives here; the canvas view reads it and shows one project.
//
// Results go through `write`: the list's copy takes them at once (saved with the next batch), and the board
// that shows the project takes them too, since it may hold a change of its own that it has not handed to the
// list yet and would otherwise write its older copy back over the result.

import type { VideoTask } from "../../bridge/workRecords";
import type { CanvasProject } from "./board/boardRecords";
import { withFinishedTasks } from "./board/videoOutput";
import { CanvasProjectList, type ProjectListEnvironment } from "./projectList";

export type ProjectUpdate = (project: CanvasProject) => CanvasProject;

// A board that shows a project: it hears every write, and what it shows counts as the project as it stands.
export interface ShownBoard {
  shows(): CanvasProject;
  hear(projectId: string, update: ProjectUpdate): void;
}

export type CanvasProjectsSetup = Pick<ProjectListEnvironment, "bridge" | "storage" | "notify" | "now">;

export class CanvasProjects {
  readonly list: CanvasProjectList;
  private started = false;
  private tasks: readonly VideoTask[] = [];
  private readonly boards = new Set<ShownBoard>();
  private readonly now: () => Date;

  constructor(setup: CanvasProjectsSetup) {
    this.list = new CanvasProjectList(setup);
    this.now = setup.now ?? (() => new Date());
  }

  // The first load of the stored projects, once however often it is asked for; the task results that came
  // meanwhile are written into the loaded projects.
  start(): Promise<void> {
    if (this.started) return Promise.resolve();
    this.started = true;
    return this.list.start().then(() => this.followTasks(this.tasks));
  }

  // A result for one project, wherever it is shown. A project the update leaves as it was is not touched.
  // The board hears it before the list changes: a board with nothing of its own pending takes the list's new
  // copy, and one that already applied the update to its own copy keeps that, so an update that adds nodes
  // lands once either way.
  write = (projectId: string, update: ProjectUpdate): void => {
    this.boards.forEach((board) => board.hear(projectId, update));
    const listed = this.list.state().projects.find((project) => project.id === projectId) as CanvasProject | undefined;
    if (listed) {
      const next = update(listed);
      if (next !== listed) this.list.update({ ...next, updatedAt: this.now().toISOString() });
    }
  };

  // The project as it stands: the copy a board shows, which may hold a change the list has not taken yet, or
  // else the list's. Undefined once the project is gone.
  read(projectId: string): CanvasProject | undefined {
    for (const board of this.boards) {
      const shown = board.shows();
      if (shown.id === projectId) return shown;
    }
    return this.list.state().projects.find((project) => project.id === projectId) as CanvasProject | undefined;
  }

  // A board joins while it is shown; the returned function lets it go.
  show(board: ShownBoard): () => void {
    this.boards.add(board);
    return () => this.boards.delete(board);
  }

  // What a run started on the shown project reads and writes until its last answer: that project, whether or
  // not it is still shown by then. Its writes are no steps of the user's to undo.
  runTarget(shown: CanvasProject): RunTarget {
    let last = shown;
    return {
      project: () => (last = this.read(shown.id) ?? last),
      write: (update) => this.write(shown.id, update),
    };
  }

  // The task list changed: every finished video reaches the output nodes that follow its task, in every
  // project, and the project's history. Before the first load the tasks wait for it.
  followTasks(tasks: readonly VideoTask[]): void {
    this.tasks = tasks;
    if (!this.list.state().loaded) return;
    for (const project of this.list.state().projects) this.write(project.id, (current) => withFinishedTasks(current, tasks));
  }
}

export interface RunTarget {
  // The project as it stands; the last copy seen once it was deleted (writes to it then go nowhere).
  project(): CanvasProject;
  write(update: ProjectUpdate): void;
}

// One set of projects per page storage (the list mirrors what that storage holds); a page without storage
// has one of its own.
const byStorage = new WeakMap<object, CanvasProjects>();
const NO_STORAGE = {};

export function canvasProjects(setup: CanvasProjectsSetup): CanvasProjects {
  const key = setup.storage ?? NO_STORAGE;
  let projects = byStorage.get(key);
  if (!projects) {
    projects = new CanvasProjects(setup);
    byStorage.set(key, projects);
  }
  return projects;
}
