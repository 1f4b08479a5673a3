// The records of a canvas project as the page keeps them and the program stores them: its nodes, links, groups,
// history entries and viewport. The board's rules about them live with the canvas views; the store and the
// project list hold them as read. The project file carries more members than the board reads; they pass through
// untouched.

import type { MediaReference } from "../../bridge/workRecords";

export type BoardId = "video" | "image";

export type NodeKind =
  | "prompt"
  | "media"
  | "storyboard"
  | "result"
  | "reverse"
  | "composite"
  | "imageEdit"
  | "parameters"
  | "visualAnalysis"
  | "generation";

export interface Point {
  x: number;
  y: number;
}

export interface PromptItem {
  id: string;
  title: string;
  content: string;
  status?: "completed" | "failed";
  error?: string;
}

export interface ImageParameters {
  size: string;
  resolution: string;
  model: string;
  modelRecordId?: string;
}

export interface CanvasNode {
  id: string;
  // Absent while the user has not picked the node's kind yet.
  kind?: NodeKind | null;
  board?: BoardId;
  title: string;
  position: Point;
  width: number;
  height: number;
  collapsed: boolean;
  createdAt?: string;
  prompt?: string;
  promptItems?: PromptItem[];
  references?: MediaReference[];
  imageParameters?: ImageParameters;
  parameters?: Record<string, unknown>;
  resultMode?: string;
  taskId?: string;
  resultOutputKind?: string;
  resultOutput?: MediaReference;
  resultOutputs?: MediaReference[];
  storyboard?: Record<string, unknown>;
  reverse?: Record<string, unknown>;
  [member: string]: unknown;
}

export type LinkSide = "left" | "top";

export interface CanvasLink {
  id: string;
  sourceId: string;
  targetId: string;
  side: LinkSide;
  // "wire" for a link the user drew; anything else is a docked link.
  mode: string;
}

export interface CanvasGroup {
  id: string;
  name: string;
  nodeIds: string[];
  createdAt: string;
}

export interface HistoryEntry {
  id: string;
  title: string;
  kind: "image" | "video";
  reference: MediaReference;
  prompt: string;
  createdAt: string;
  model?: string;
  costAmount?: number;
  costCurrency?: string;
  [member: string]: unknown;
}

export interface Viewport {
  x: number;
  y: number;
  zoom: number;
}

export interface CanvasProject {
  id: string;
  name: string;
  nodes: CanvasNode[];
  links: CanvasLink[];
  groups: CanvasGroup[];
  history: HistoryEntry[];
  viewport: Viewport;
  createdAt: string;
  updatedAt: string;
  [member: string]: unknown;
}
