// What the board shows besides the project: which board is open, the selected nodes and link, a drag under way,
// the sizes nodes are drawn at, and a group run with the nodes it could not run. One record with one pure
// reducer; and the board's shortcuts as one key table.

import type { KeyBinding } from "../../lib/keyTable";
import type { BoardId } from "./board/boardRecords";
import type { DragOffsets, MeasuredSizes } from "./boardFlow";

export interface BoardView {
  board: BoardId;
  selected: string[];
  selectedLink: string | null;
  dragOffsets: DragOffsets | null;
  measuredSizes: MeasuredSizes;
  runningGroup: string | null;
  // Nodes a group run could not run, shown in the error state.
  marked: ReadonlySet<string>;
}

export interface NodePick {
  id: string;
  selected: boolean;
}

export type BoardViewAction =
  | { kind: "switch board"; board: BoardId }
  | { kind: "select"; ids: string[] }
  // What the pointer picked on the board, as React Flow reports it.
  | { kind: "pick nodes"; picks: readonly NodePick[] }
  | { kind: "pick link"; id: string; selected: boolean }
  | { kind: "clear link" }
  | { kind: "clear selection" }
  | { kind: "measured"; sizes: readonly { id: string; width: number; height: number }[] }
  | { kind: "drag"; offsets: DragOffsets | null }
  | { kind: "mark"; ids: readonly string[] }
  | { kind: "group run"; groupId: string | null };

export const boardViewOn = (board: BoardId): BoardView => ({
  board,
  selected: [],
  selectedLink: null,
  dragOffsets: null,
  measuredSizes: new Map(),
  runningGroup: null,
  marked: new Set(),
});

export function boardViewReducer(state: BoardView, action: BoardViewAction): BoardView {
  switch (action.kind) {
    case "switch board":
      return { ...state, board: action.board, selected: [] };
    case "select":
      return { ...state, selected: action.ids };
    case "pick nodes": {
      if (action.picks.length === 0) return state;
      const next = new Set(state.selected);
      for (const pick of action.picks) {
        if (pick.selected) next.add(pick.id);
        else next.delete(pick.id);
      }
      // Picking a node leaves the link that was picked.
      const selectedLink = action.picks.some((pick) => pick.selected) ? null : state.selectedLink;
      return { ...state, selected: [...next], selectedLink };
    }
    case "pick link":
      if (action.selected) return { ...state, selectedLink: action.id };
      // A link let go of only clears the selection when it is the selected one.
      return state.selectedLink === action.id ? { ...state, selectedLink: null } : state;
    case "clear link":
      return { ...state, selectedLink: null };
    case "clear selection":
      return { ...state, selected: [], selectedLink: null };
    case "measured": {
      // A measure that changes nothing keeps the record, so the board does not draw again for it.
      const changed = action.sizes.filter(({ id, width, height }) => state.measuredSizes.get(id)?.width !== width || state.measuredSizes.get(id)?.height !== height);
      if (changed.length === 0) return state;
      const measuredSizes = new Map(state.measuredSizes);
      for (const { id, width, height } of changed) measuredSizes.set(id, { width, height });
      return { ...state, measuredSizes };
    }
    case "drag":
      return { ...state, dragOffsets: action.offsets };
    case "mark":
      return { ...state, marked: new Set(action.ids) };
    case "group run":
      return { ...state, runningGroup: action.groupId };
  }
}

export type BoardCommand = "undo" | "duplicate" | "group" | "clear selection" | "delete";

export const BOARD_KEYS: readonly KeyBinding<BoardCommand>[] = [
  { keys: ["z"], command: "held", action: "undo" },
  { keys: ["d"], command: "held", action: "duplicate" },
  { keys: ["g"], command: "held", action: "group" },
  { keys: ["escape"], action: "clear selection" },
  { keys: ["delete", "backspace"], action: "delete" },
];
