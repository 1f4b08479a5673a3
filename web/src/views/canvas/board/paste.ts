// What a paste on the board does: a history item copied from the history panel within ten minutes, else plain
// text as a new prompt node, else clipboard images as media.

import type { MediaReference } from "../../../bridge/workRecords";
import { boardOf, isImageNode, newNode, type BoardId, type CanvasNode, type CanvasProject, type HistoryEntry, type Point } from "./boardRecords";
import { distinctReferences } from "./nodeInputs";

export const HISTORY_CLIPBOARD_KEY = "vl-canvas-history-clipboard";
export const HISTORY_DRAG_TYPE = "application/x-velmora-canvas-history";
export const HISTORY_LINK_PREFIX = "velmora://history/";
const HISTORY_CLIP_LIFETIME_MS = 10 * 60 * 1000;

export interface HistoryClip {
  entry: HistoryEntry;
  copiedAt: number;
}

export interface ClipboardContent {
  text: string;
  imageCount: number;
}

export type PasteAction =
  | { kind: "history"; entry: HistoryEntry }
  | { kind: "text"; text: string }
  | { kind: "images" }
  | { kind: "nothing" };

export function pasteAction(clipboard: ClipboardContent, clip: HistoryClip | null, now: number): PasteAction {
  const text = clipboard.text.trim();
  const freshClip = clip !== null && now - clip.copiedAt >= 0 && now - clip.copiedAt <= HISTORY_CLIP_LIFETIME_MS;
  const historyLink = text.startsWith(HISTORY_LINK_PREFIX);
  // The history panel's copy also puts its link on the clipboard; other text means the user copied since.
  if (freshClip && (text === "" || historyLink) && clipboard.imageCount === 0) return { kind: "history", entry: clip.entry };
  if (text && !historyLink) return { kind: "text", text };
  if (clipboard.imageCount > 0) return { kind: "images" };
  return { kind: "nothing" };
}

export function historyPasteNotice(entry: HistoryEntry, board: BoardId) {
  return { title: "作品已粘贴", message: `已将“${entry.title}”加入${board === "video" ? "视频" : "图像"}板块。` };
}

export const TEXT_PASTE_NOTICE = { title: "提示词节点已创建", message: "已将剪贴板文字粘贴到画布附近。" };

export const imagesPasteNotice = (count: number) => ({ title: "素材已粘贴", message: `已添加 ${count} 张剪贴板图片。` });

export const IMAGES_PASTE_FAILED = "无法粘贴图片";

// ---- placing pasted or dropped content ----

export interface Placement {
  board: BoardId;
  selected: readonly string[];
  position: Point;
  newId: () => string;
  now: string;
}

const takesMedia = (node: CanvasNode) => node.kind === "media" || node.kind === "prompt" || isImageNode(node);

// Media into the first selected node of the board that holds media, else into a new media node (an image node on
// the image board) at the position.
export function placeMedia(project: CanvasProject, references: readonly MediaReference[], at: Placement): CanvasProject {
  const target = project.nodes.find((node) => at.selected.includes(node.id) && boardOf(node) === at.board && takesMedia(node));
  if (target) {
    const merged = distinctReferences([...(target.references ?? []), ...references]);
    return { ...project, nodes: project.nodes.map((node) => (node.id === target.id ? { ...node, references: merged } : node)) };
  }
  const node = newNode({ id: at.newId(), kind: "media", board: at.board, position: at.position, createdAt: at.now });
  node.references = references.map((reference) => ({ ...reference }));
  return { ...project, nodes: [...project.nodes, node] };
}

export function placePromptText(project: CanvasProject, text: string, at: Placement): CanvasProject {
  const node = newNode({ id: at.newId(), kind: "prompt", board: at.board, position: at.position, createdAt: at.now });
  node.prompt = text;
  return { ...project, nodes: [...project.nodes, node] };
}
