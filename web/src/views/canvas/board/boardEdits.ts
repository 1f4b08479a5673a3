// The edits of a board that change its nodes, links and groups: delete, duplicate, group, move with docked
// followers, and adding media to a node. Each takes a project and answers a new one; ids and times come from
// the caller so the results are repeatable.

import type { MediaReference } from "../../../bridge/workRecords";
import { boardOf, clampSize, isImageNode, type BoardId, type CanvasGroup, type CanvasNode, type CanvasProject, type Point } from "./boardRecords";
import type { Notice } from "./linkRules";
import { distinctReferences } from "./nodeInputs";

export type IdSource = () => string;

// Groups keep only nodes that still exist and vanish below two.
function tidyGroups(groups: readonly CanvasGroup[], keep: (id: string) => boolean): CanvasGroup[] {
  return groups.map((group) => ({ ...group, nodeIds: group.nodeIds.filter(keep) })).filter((group) => group.nodeIds.length >= 2);
}

export function deleteNodes(project: CanvasProject, ids: readonly string[]): CanvasProject {
  const gone = new Set(ids);
  return {
    ...project,
    nodes: project.nodes.filter((node) => !gone.has(node.id)),
    links: project.links.filter((link) => !gone.has(link.sourceId) && !gone.has(link.targetId)),
    groups: tidyGroups(project.groups, (id) => !gone.has(id)),
  };
}

// Only drawn wires go with Delete; docked links end by pulling the nodes apart.
export function deleteWire(project: CanvasProject, linkId: string): CanvasProject {
  return { ...project, links: project.links.filter((link) => link.id !== linkId || link.mode !== "wire") };
}

const DUPLICATE_OFFSET = 32;

function copyNode(node: CanvasNode, id: string, newId: IdSource, now: string): CanvasNode {
  const own = node.references ?? [];
  const outputs = isImageNode(node) ? [...(node.resultOutputs ?? []), ...(node.resultOutput ? [node.resultOutput] : [])] : [];
  const copy: CanvasNode = structuredClone(node);
  copy.id = id;
  copy.title = node.kind ? node.title + " 副本" : "";
  copy.position = { x: node.position.x + DUPLICATE_OFFSET, y: node.position.y + DUPLICATE_OFFSET };
  copy.createdAt = now;
  if (node.references || outputs.length > 0) {
    copy.references = distinctReferences([...own, ...outputs]).map((reference) => ({ ...structuredClone(reference), id: newId() }));
  }
  delete copy.taskId;
  delete copy.resultOutput;
  delete copy.resultOutputs;
  delete copy.resultOutputKind;
  return copy;
}

// The project with copies of the chosen nodes (and of the links among them), and the copies' ids.
export function duplicateNodes(project: CanvasProject, ids: readonly string[], newId: IdSource, now: string) {
  const chosen = new Set(ids);
  const copyIds = new Map<string, string>();
  const copies: CanvasNode[] = [];
  for (const node of project.nodes) {
    if (!chosen.has(node.id)) continue;
    const id = newId();
    copyIds.set(node.id, id);
    copies.push(copyNode(node, id, newId, now));
  }
  const links = project.links
    .filter((link) => copyIds.has(link.sourceId) && copyIds.has(link.targetId))
    .map((link) => ({ ...link, id: newId(), sourceId: copyIds.get(link.sourceId)!, targetId: copyIds.get(link.targetId)! }));
  return {
    project: { ...project, nodes: [...project.nodes, ...copies], links: [...project.links, ...links] },
    selection: copies.map((copy) => copy.id),
  };
}

export type GroupDecision = { ok: true; project: CanvasProject; notice: Notice } | { ok: false; notice: Notice };

export function groupNodes(project: CanvasProject, ids: readonly string[], board: BoardId, newId: string, now: string): GroupDecision {
  const chosen = project.nodes.filter((node) => ids.includes(node.id) && boardOf(node) === board).map((node) => node.id);
  if (chosen.length < 2) {
    return { ok: false, notice: { title: "至少选择两个节点", message: "框选两个或更多节点后即可建立分组。" } };
  }
  const taken = new Set(chosen);
  const others = tidyGroups(project.groups, (id) => !taken.has(id));
  const group: CanvasGroup = { id: newId, name: `分组 ${others.length + 1}`, nodeIds: chosen, createdAt: now };
  return {
    ok: true,
    project: { ...project, groups: [...others, group] },
    notice: { title: "已建立分组", message: `${chosen.length} 个节点会作为一个视觉分组保存。` },
  };
}

// The nodes one drag moves: a lone node takes the nodes docked to it (and theirs) along; a selection of several
// moves only itself.
export function movedNodeIds(project: CanvasProject, dragged: readonly string[]): Set<string> {
  const moved = new Set(dragged);
  if (dragged.length !== 1) return moved;
  const waiting = [...dragged];
  while (waiting.length > 0) {
    const current = waiting.pop()!;
    for (const link of project.links) {
      if (link.mode !== "wire" && link.targetId === current && !moved.has(link.sourceId)) {
        moved.add(link.sourceId);
        waiting.push(link.sourceId);
      }
    }
  }
  return moved;
}

export function moveNodes(project: CanvasProject, dragged: readonly string[], dx: number, dy: number): CanvasProject {
  const moved = movedNodeIds(project, dragged);
  return {
    ...project,
    nodes: project.nodes.map((node) =>
      moved.has(node.id) ? { ...node, position: { x: node.position.x + dx, y: node.position.y + dy } } : node,
    ),
  };
}

// A resize handle let go: the node takes the new box, its size held within the limits. A handle on the left or
// top edge moves the node as well.
export function resizeNode(project: CanvasProject, id: string, box: Point & { width: number; height: number }): CanvasProject {
  const size = clampSize(box.width, box.height);
  return {
    ...project,
    nodes: project.nodes.map((node) => (node.id === id ? { ...node, position: { x: box.x, y: box.y }, ...size } : node)),
  };
}

// ---- media into a node ----

export const Wan3Models = { InUse: "in-use", Unused: "unused" } as const;
export type Wan3Models = (typeof Wan3Models)[keyof typeof Wan3Models];

export interface MediaAddition {
  references: MediaReference[];
  added: number;
  // Absent when everything offered was added.
  notice?: Notice;
}

export function addMediaToNode(existing: readonly MediaReference[], offered: readonly MediaReference[], wan3: Wan3Models): MediaAddition {
  const kinds = wan3 === Wan3Models.InUse ? ["image", "video", "audio"] : ["image", "video"];
  const usable = offered.filter((reference) => kinds.includes(reference.kind));
  if (usable.length === 0) return { references: [...existing], added: 0, notice: { title: "没有可用素材", message: "请添加图片或视频素材。" } };
  const limit = wan3 === Wan3Models.InUse ? 20 : 15;
  const held = (list: readonly MediaReference[], reference: MediaReference) =>
    list.some((entry) => (reference.path ? entry.path === reference.path : false) || entry.id === reference.id);
  const fresh = usable.filter((reference, index) => !held(existing, reference) && !held(usable.slice(0, index), reference));
  const room = Math.max(0, limit - existing.length);
  const taken = fresh.slice(0, room);
  const references = [...existing, ...taken];
  const limitText = `一个输入节点最多保存 ${limit} 份素材。`;
  if (taken.length === 0) {
    return fresh.length === 0
      ? { references, added: 0, notice: { title: "素材已存在", message: "这份素材已经在当前输入节点中。" } }
      : { references, added: 0, notice: { title: "素材数量已满", message: limitText } };
  }
  if (taken.length < fresh.length) {
    return { references, added: taken.length, notice: { title: "部分素材未添加", message: `已加入 ${taken.length} 份；${limitText}` } };
  }
  return { references, added: taken.length };
}
