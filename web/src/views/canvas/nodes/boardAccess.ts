// What the special nodes need of the open board beyond their own record: the project as it is now, edits
// that the undo history records, where a run's progress and answers go, and selecting a node they created.

import { useContext } from "react";
import type { CanvasProject } from "../board/boardRecords";
import { BoardActionsContext, type BoardActions } from "../boardActions";
import type { RunTarget } from "../../../state/canvas/canvasStore";

export interface BoardAccess {
  project(): CanvasProject;
  change(update: (project: CanvasProject) => CanvasProject): void;
  // The project shown when this access was made: a run started there keeps reading and writing there after
  // the user opened another project or left the canvas.
  run: RunTarget;
  select(id: string): void;
}

export const boardAccess = (actions: BoardActions): BoardAccess => ({
  project: actions.project,
  change: actions.update,
  run: actions.runTarget(),
  select: actions.select,
});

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

// Ids for the nodes and links an answer adds, the same however often its update is run (a node's view may run
// it again to see what it would add): `const ids = repeatableIds(); write((project) => { const id = ids(); ... id() ... })`.
export function repeatableIds(make: () => string = () => crypto.randomUUID()): () => () => string {
  const made: string[] = [];
  return () => {
    let next = 0;
    return () => (made[next++] ??= make());
  };
}
