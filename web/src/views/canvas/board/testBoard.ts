// Small boards for the rule tests: nodes by kind and board, links by their ends.
import type { MediaReference } from "../../../bridge/workRecords";
import type { BoardId, CanvasLink, CanvasNode, CanvasProject, NodeKind } from "./boardRecords";

export function node(id: string, kind: NodeKind | null, board: BoardId = "video", extra: Partial<CanvasNode> = {}): CanvasNode {
  return { id, kind, board, title: id, position: { x: 0, y: 0 }, width: 400, height: 663, collapsed: true, ...extra };
}

export function link(sourceId: string, targetId: string, mode = "wire"): CanvasLink {
  return { id: `${sourceId}->${targetId}`, sourceId, targetId, side: "left", mode };
}

export function project(nodes: CanvasNode[], links: CanvasLink[] = [], extra: Partial<CanvasProject> = {}): CanvasProject {
  return {
    id: "p1",
    name: "2026-05-01 项目",
    nodes,
    links,
    groups: [],
    history: [],
    viewport: { x: 0, y: 0, zoom: 1 },
    createdAt: "2026-05-01T00:00:00.000Z",
    updatedAt: "2026-05-01T00:00:00.000Z",
    ...extra,
  };
}

export function image(id: string, extra: Partial<MediaReference> = {}): MediaReference {
  return { id, name: id + ".png", path: "/m/" + id + ".png", kind: "image", size: 1, alias: null, role: "reference", editHistory: [], previewRequired: false, ...extra };
}

export function counter(prefix = "id") {
  let next = 0;
  return () => `${prefix}-${++next}`;
}
