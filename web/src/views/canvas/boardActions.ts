// What the board hands its nodes: the actions a node may take and what it shows besides its own record, through
// one context, and the record React Flow draws each node from. Node views import this, never the board's views,
// so no node kind depends on the list of all of them.

import type { Node } from "@xyflow/react";
import { createContext, useContext } from "react";
import type { MediaReference, VideoTask } from "../../bridge/workRecords";
import type { CanvasLink, CanvasNode, CanvasProject } from "./board/boardRecords";
import type { RunTarget } from "../../state/canvas/canvasStore";
import type { ImageModelOption } from "./imageModel";

export interface BoardActions {
  busy: ReadonlySet<string>;
  // Nodes a group run could not run, shown in the error state.
  marked: ReadonlySet<string>;
  edit(id: string, change: Partial<CanvasNode>): void;
  // The board as it stands, and a change to several nodes and links at once (runs that keep companion nodes).
  project(): CanvasProject;
  update(change: (project: CanvasProject) => CanvasProject): void;
  // Where a run started now on the shown project reads and writes its progress and answers.
  runTarget(): RunTarget;
  addMedia(id: string): void;
  runImage(id: string): void;
  textToImage(promptId: string): void;
  editImage(promptId: string): void;
  runVideo(id: string): void;
  stopVideo(id: string): void;
  // The task a video output node follows, when the task list holds it.
  videoTask(id: string): VideoTask | undefined;
  // What the nodes in view show besides their own record: the board's nodes and links as last drawn, and the
  // task list (video nodes show its progress).
  drawn: DrawnBoard;
  // Selects a node a run created.
  select(id: string): void;
  // What an image node's model picker offers.
  imageModels: readonly ImageModelOption[];
  openLayerEditor?(id: string, reference: MediaReference): void;
}

export interface DrawnBoard {
  nodes: readonly CanvasNode[];
  links: readonly CanvasLink[];
  tasks: readonly VideoTask[];
}

export const BoardActionsContext = createContext<BoardActions | null>(null);

export function useBoardActions(): BoardActions {
  const actions = useContext(BoardActionsContext);
  if (!actions) throw new Error("board nodes need BoardActionsContext");
  return actions;
}

// `result` holds what the board history knows of the node's latest image.
export type BoardNodeData = { node: CanvasNode; result?: { width?: number; height?: number; durationMs?: number } };
export type BoardFlowNode = Node<BoardNodeData>;
