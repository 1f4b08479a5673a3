// Finished videos written into the canvas projects: every output node that follows a finished task takes its
// video, and the project's history the entry. An answer, not a step of the user's to undo.

import type { VideoTask } from "../../bridge/workRecords";
import type { CanvasStore } from "../../state/canvas/canvasStore";
import { withFinishedTasks } from "./board/videoOutput";

// Before the stored projects are loaded there is nothing to write into yet: the caller asks again once they are.
export function writeFinishedTasks(store: CanvasStore, tasks: readonly VideoTask[]): void {
  const { loaded, projects } = store.snapshot();
  if (!loaded) return;
  for (const project of projects) store.edit(project.id, (current) => withFinishedTasks(current, tasks), "program");
}
