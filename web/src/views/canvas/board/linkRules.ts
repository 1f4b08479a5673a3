// Which node may feed which, and the checks a new link passes in order: typed nodes, one board, the table,
// no cycle, no second link.

import {
  boardOf,
  isDetailPageNode,
  isImageNode,
  nodeLabel,
  type CanvasLink,
  type CanvasNode,
  type CanvasProject,
  type LinkSide,
  type NodeKind,
} from "./boardRecords";

export interface Notice {
  title: string;
  message: string;
}

const kindIn = (node: CanvasNode, kinds: readonly NodeKind[]) => node.kind != null && kinds.includes(node.kind);

// The side where `upstream` attaches to `downstream`, or null when the pair may not be linked.
export function allowedSide(upstream: CanvasNode, downstream: CanvasNode): LinkSide | null {
  if (isImageNode(downstream) && kindIn(upstream, ["prompt", "media", "result", "storyboard", "reverse"])) return "left";
  if (downstream.kind === "storyboard") {
    if (isImageNode(upstream)) return "top";
    if (upstream.kind === "prompt") return "left";
  }
  if (downstream.kind === "prompt" && kindIn(upstream, ["media", "result", "prompt", "imageEdit"])) return "left";
  if (downstream.kind === "result" && boardOf(downstream) === "video" && kindIn(upstream, ["prompt", "imageEdit"])) return "left";
  if (downstream.kind === "reverse" && kindIn(upstream, ["media", "result"])) return "left";
  if (kindIn(downstream, ["media", "prompt"]) && upstream.kind === "reverse") return "left";
  if (isDetailPageNode(downstream) && kindIn(upstream, ["media", "storyboard", "result"])) return "left";
  return null;
}

// Whether `from` reaches `to` along links, downstream; a node reaches itself.
export function reaches(links: readonly CanvasLink[], from: string, to: string): boolean {
  const seen = new Set<string>();
  const waiting = [from];
  while (waiting.length > 0) {
    const current = waiting.pop()!;
    if (current === to) return true;
    if (seen.has(current)) continue;
    seen.add(current);
    for (const link of links) if (link.sourceId === current) waiting.push(link.targetId);
  }
  return false;
}

// A refused pair that works with a prompt node between them (an image cannot drive a video output directly,
// but a prompt fed by the image can) names that route, so the refusal is not a dead end.
function routeThroughPrompt(source: CanvasNode, target: CanvasNode): string {
  const prompt: CanvasNode = { ...source, kind: "prompt" };
  if (allowedSide(source, prompt) === null || allowedSide(prompt, target) === null) return "";
  return `可经由提示词节点连接：“${nodeLabel(source)}” → “${nodeLabel(prompt)}” → “${nodeLabel(target)}”。`;
}

export type LinkDecision = { ok: true; link: CanvasLink; notice: Notice } | { ok: false; notice: Notice };

export function linkNodes(project: CanvasProject, sourceId: string, targetId: string, newId: string): LinkDecision {
  const source = project.nodes.find((node) => node.id === sourceId);
  const target = project.nodes.find((node) => node.id === targetId);
  const refuse = (title: string, message: string): LinkDecision => ({ ok: false, notice: { title, message } });
  if (!source || !target || !source.kind || !target.kind) {
    return refuse("请先选择节点类型", "通用节点需要先从左上角选择具体类型后才能连线。");
  }
  if (boardOf(source) !== boardOf(target)) {
    return refuse("请在同一板块连接节点", "视频与图像数据可通过右侧历史记录拖入另一个板块复用。");
  }
  const side = allowedSide(source, target);
  if (side === null) {
    return refuse("这两个节点无法连线", `暂不支持“${nodeLabel(source)}”供给“${nodeLabel(target)}”。${routeThroughPrompt(source, target)}`);
  }
  if (reaches(project.links, targetId, sourceId)) {
    return refuse("无法形成环路", "请调整连线方向，避免上下游循环依赖。");
  }
  const existing = project.links.find((link) => link.sourceId === sourceId && link.targetId === targetId);
  if (existing) {
    return refuse(
      "节点已连接",
      existing.mode === "wire" ? "这两个节点之间已有一条连线。" : "这两个节点已通过磁吸建立了上下游关系。",
    );
  }
  return {
    ok: true,
    link: { id: newId, sourceId, targetId, side, mode: "wire" },
    notice: { title: "已建立连线", message: `${source.title} → ${target.title}，上游内容会持续供给该下游节点。` },
  };
}

export const upstreamIds = (links: readonly CanvasLink[], id: string) =>
  links.filter((link) => link.targetId === id).map((link) => link.sourceId);

export const downstreamIds = (links: readonly CanvasLink[], id: string) =>
  links.filter((link) => link.sourceId === id).map((link) => link.targetId);
