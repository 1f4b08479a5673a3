// The node-type menu: what it offers on each board, and what picking an entry does to a node already on the
// board (an untyped one getting its kind, or a node becoming another kind). A new node from the same menu is
// the board's new-node rule, shaped the same way.

import { boardOf, isDetailPageNode, KIND_DESCRIPTIONS, kindLabel, newNode, PICKER_KINDS, type BoardId, type CanvasNode, type CanvasProject, type NewNodeRequest, type NodeKind } from "../../board/boardRecords";
import { allowedSide, type Notice } from "../../board/linkRules";
import { asDetailPageNode } from "../detailPage/detailPageRun";

export type NodeTypeChoice = NodeKind | "detailPage";

export interface NodeTypeEntry {
  choice: NodeTypeChoice;
  label: string;
  description: string;
}

const DETAIL_PAGE_ENTRY: NodeTypeEntry = { choice: "detailPage", label: "一键详情页", description: "联网检索并并行生成商品详情页图片" };

export const DETAIL_PAGE_ADDED: Notice = { title: "节点已添加", message: "已添加一键详情页节点。" };
export const DETAIL_PAGE_SWITCHED: Notice = { title: "节点类型已切换", message: "已切换为一键详情页，图片数量会自动决定提示词份数。" };

export function nodeTypeMenu(board: BoardId): NodeTypeEntry[] {
  const kinds = PICKER_KINDS[board].map((kind) => ({ choice: kind, label: kindLabel(kind, board), description: KIND_DESCRIPTIONS[kind] ?? "" }));
  return board === "image" ? [...kinds, DETAIL_PAGE_ENTRY] : kinds;
}

export function currentChoice(node: CanvasNode): NodeTypeChoice | null {
  return isDetailPageNode(node) ? "detailPage" : (node.kind ?? null);
}

// The board's new node for an entry; the detail page is a media node carrying its own record.
function nodeForChoice(choice: NodeTypeChoice, request: Omit<NewNodeRequest, "kind">): CanvasNode {
  if (choice === "detailPage") return asDetailPageNode(newNode({ ...request, kind: "media" }));
  return newNode({ ...request, kind: choice });
}

// Media, image result and detail-page nodes hold pictures; a prompt node reads its own as well.
const holdsReferences = (node: CanvasNode) => node.references !== undefined || node.kind === "prompt";

export type SwitchDecision = { changed: false } | { changed: true; project: CanvasProject; notice: Notice | null };

// The node starts over as the picked kind where it stands, keeping its references when the new kind holds
// pictures; a video output starts with `videoParameters`, as a new one does. Links the board no longer allows for
// it are dropped, and the rest take the side the link rules give.
export function switchNodeType(project: CanvasProject, nodeId: string, choice: NodeTypeChoice, videoParameters?: Record<string, unknown>): SwitchDecision {
  const node = project.nodes.find((entry) => entry.id === nodeId);
  if (!node || currentChoice(node) === choice) return { changed: false };
  const board = boardOf(node);
  if (!nodeTypeMenu(board).some((entry) => entry.choice === choice)) return { changed: false };
  const fresh = nodeForChoice(choice, { id: node.id, board, position: node.position, createdAt: node.createdAt ?? "", videoParameters });
  if (node.createdAt === undefined) delete fresh.createdAt;
  if (holdsReferences(fresh) && (node.references ?? []).length > 0) fresh.references = [...node.references!];
  const nodes = project.nodes.map((entry) => (entry.id === nodeId ? fresh : entry));
  const byId = new Map(nodes.map((entry) => [entry.id, entry]));
  const links = project.links.flatMap((link) => {
    if (link.sourceId !== nodeId && link.targetId !== nodeId) return [link];
    const upstream = byId.get(link.sourceId);
    const downstream = byId.get(link.targetId);
    const side = upstream && downstream && upstream.id !== downstream.id ? allowedSide(upstream, downstream) : null;
    if (side === null) return [];
    return [side === link.side ? link : { ...link, side }];
  });
  return { changed: true, project: { ...project, nodes, links }, notice: choice === "detailPage" ? DETAIL_PAGE_SWITCHED : null };
}
