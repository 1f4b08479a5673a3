// The board's rules about a canvas project's records: node kinds with their labels and sizes, and how a new node
// starts. The records themselves belong to the canvas store.

import type { BoardId, CanvasNode, NodeKind, Point } from "../../../state/canvas/projectRecords";

export type { BoardId, NodeKind, Point, PromptItem, ImageParameters, CanvasNode, LinkSide, CanvasLink, CanvasGroup, HistoryEntry, Viewport, CanvasProject } from "../../../state/canvas/projectRecords";

export const boardOf = (node: Pick<CanvasNode, "board">): BoardId => (node.board === "image" ? "image" : "video");

export const DETAIL_PAGE_TITLE = "一键详情页";

// A media node that carries a detail-page record, or one still titled as the detail page.
export const isDetailPageNode = (node: CanvasNode) =>
  node.kind === "media" && ((typeof node.detailPage === "object" && node.detailPage !== null) || node.title === DETAIL_PAGE_TITLE);

// Media nodes other than the detail page, and the image board's result nodes.
export function isImageNode(node: CanvasNode): boolean {
  if (node.kind === "media") return !isDetailPageNode(node);
  return node.kind === "result" && boardOf(node) === "image";
}

const LABELS: Partial<Record<NodeKind, string>> = {
  prompt: "提示词",
  media: "图像",
  storyboard: "分镜脚本",
  reverse: "视频反推",
  composite: "图层合成",
};

export function kindLabel(kind: NodeKind, board: BoardId): string {
  if (kind === "result") return board === "image" ? "图像" : "视频输出";
  return LABELS[kind] ?? kind;
}

// What the link messages call a node: its kind's label; older kinds without one go by the node's title.
export function nodeLabel(node: CanvasNode): string {
  if (!node.kind) return node.title;
  return LABELS[node.kind] !== undefined || node.kind === "result" ? kindLabel(node.kind, boardOf(node)) : node.title;
}

export const PICKER_KINDS: Record<BoardId, NodeKind[]> = {
  video: ["prompt", "media", "storyboard", "result", "reverse"],
  image: ["prompt", "result"],
};

export const KIND_DESCRIPTIONS: Partial<Record<NodeKind, string>> = {
  prompt: "输入提示词、生成图片或编辑上游图片",
  media: "添加图片、视频或输入素材",
  storyboard: "批量生成分镜图片",
  result: "生成并承接图片或视频结果",
  reverse: "拆解视频、提取关键帧与脚本",
  // Older kinds, read and shown but no longer offered for new nodes.
  composite: "已整合到图像编辑",
  imageEdit: "按指令编辑或合成图片（旧项目兼容）",
  parameters: "旧项目兼容的生成参数",
  visualAnalysis: "旧项目兼容的画面分析",
};

export const SIZE_LIMITS = { minWidth: 180, maxWidth: 1600, minHeight: 180, maxHeight: 1800 };

export function defaultSize(kind: NodeKind | null | undefined): { width: number; height: number } {
  if (!kind) return { width: 320, height: 220 };
  if (kind === "reverse") return { width: 470, height: 663 };
  if (kind === "composite" || kind === "imageEdit") return { width: 420, height: 663 };
  return { width: 400, height: 663 };
}

export function clampSize(width: number, height: number): { width: number; height: number } {
  const hold = (value: number, low: number, high: number) => (Number.isFinite(value) ? Math.min(high, Math.max(low, value)) : low);
  return {
    width: hold(width, SIZE_LIMITS.minWidth, SIZE_LIMITS.maxWidth),
    height: hold(height, SIZE_LIMITS.minHeight, SIZE_LIMITS.maxHeight),
  };
}

export interface NewNodeRequest {
  id: string;
  kind: NodeKind | null;
  board: BoardId;
  position: Point;
  createdAt: string;
  // The generation parameters a new video output node starts with.
  videoParameters?: Record<string, unknown>;
}

export function newNode(request: NewNodeRequest): CanvasNode {
  // The image board has no media kind of its own: its picture holder is the image result node.
  const kind = request.board === "image" && request.kind === "media" ? "result" : request.kind;
  const node: CanvasNode = {
    id: request.id,
    kind,
    board: request.board,
    title: kind ? kindLabel(kind, request.board) : "",
    position: request.position,
    ...defaultSize(kind),
    collapsed: true,
    createdAt: request.createdAt,
  };
  if (kind === "prompt") Object.assign(node, { prompt: "", promptItems: [] });
  if (kind === "media") node.references = [];
  if (kind === "storyboard") node.storyboard = { count: 4, size: "9:16", resolution: "2k" };
  if (kind === "reverse") node.reverse = { frames: [], status: "idle" };
  if (kind === "result") {
    if (request.board === "image") {
      node.references = [];
      node.imageParameters = { size: "auto", resolution: "2k", model: "" };
    } else if (request.videoParameters) {
      node.parameters = request.videoParameters;
    }
  }
  return node;
}

// The height a node is drawn at: a node still at its kind's default height grows with its content; one the
// user resized keeps the height it was given.
export function drawnHeight(node: Pick<CanvasNode, "kind" | "width" | "height">): number | undefined {
  return node.height === defaultSize(node.kind).height ? undefined : clampSize(node.width, node.height).height;
}
