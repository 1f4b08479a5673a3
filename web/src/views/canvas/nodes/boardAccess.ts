// What the special nodes need of the open board beyond their own record: the project as it is now, edits
// that the undo history records, a run's answers, and selecting a node they created.

import { useContext } from "react";
import type { CanvasProject } from "../board/boardRecords";
import { BoardActionsContext, type BoardActions } from "../BoardNodes";

export interface BoardAccess {
  project(): CanvasProject;
  change(update: (project: CanvasProject) => CanvasProject): void;
  // A run's progress and answers, written into the project that was shown when this access was made: a run
  // started there keeps writing there after the user opened another project or left the canvas.
  result(update: (project: CanvasProject) => CanvasProject): void;
  select(id: string): void;
}

export function boardAccess(actions: BoardActions): BoardAccess {
  const projectId = actions.project().id;
  return {
    project: actions.project,
    change: actions.update,
    result: (update) => actions.write(projectId, update),
    select: actions.select,
  };
}

export function useBoardAccess(): BoardAccess {
  const actions = useContext(BoardActionsContext);
  if (!actions) throw new Error("board nodes need BoardActionsContext");
  return boardAccess(actions);
}

export function replaceNodeIn(project: CanvasProject, id: string, change: (node: CanvasProject["nodes"][number]) => CanvasProject["nodes"][number]): CanvasProject {
  return { ...project, nodes: project.nodes.map((node) => (node.id === id ? change(node) : node)) };
}

export function useAddMedia(): (id: string) => void {
  const actions = useContext(BoardActionsContext);
  if (!actions) throw new Error("board nodes need BoardActionsContext");
  return actions.addMedia;
}
