// What the special nodes need of the open board beyond their own record: the project as it is now, edits
// that the undo history records, and selecting a node they created.

import { useContext } from "react";
import type { CanvasProject } from "../board/boardRecords";
import { BoardActionsContext, type BoardActions } from "../BoardNodes";

export interface BoardAccess {
  project(): CanvasProject;
  change(update: (project: CanvasProject) => CanvasProject): void;
  select(id: string): void;
}

export const boardAccess = (actions: BoardActions): BoardAccess => ({ project: actions.project, change: actions.update, select: actions.select });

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
