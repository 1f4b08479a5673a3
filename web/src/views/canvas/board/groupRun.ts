// Whether a group can run and in which order: upstream first along the links inside the group, ties broken by
// the project's node order; unsupported links, cycles and nodes without their inputs mark the group.

import { boardOf, isImageNode, type CanvasNode, type CanvasProject } from "./boardRecords";
import type { RunOrigin } from "./imageRun";
import { allowedSide, type Notice } from "./linkRules";
import { referencesReaching, upstreamNodes } from "./nodeInputs";

export const UNSUPPORTED_LINK = "分组内存在不支持的节点连接";
export const CYCLE = "分组内存在循环连接，无法确定上下游顺序";
export const UNTYPED = "分组内有尚未选择类型的节点";

export type GroupPlan =
  | { ok: true; order: string[] }
  | { ok: false; marks: Map<string, string[]>; notice: Notice };

function promptText(node: CanvasNode): string {
  const own = (node.prompt ?? "").trim();
  if (own) return own;
  return (node.promptItems ?? []).map((item) => item.content.trim()).filter(Boolean).join("\n\n");
}

function hasVideo(node: CanvasNode): boolean {
  const references = [...(node.references ?? []), ...(node.resultOutput ? [node.resultOutput] : [])];
  return references.some((reference) => reference.kind === "video");
}

export function planGroupRun(project: CanvasProject, groupId: string): GroupPlan {
  const group = project.groups.find((entry) => entry.id === groupId);
  const members = new Set(group?.nodeIds ?? []);
  const nodes = project.nodes.filter((node) => members.has(node.id));
  if (nodes.length < 2) {
    return { ok: false, marks: new Map(), notice: { title: "分组节点不足", message: "至少需要两个有效节点才能运行分组。" } };
  }
  const byId = new Map(project.nodes.map((node) => [node.id, node]));
  const marks = new Map<string, string[]>();
  const mark = (id: string, message: string) => marks.set(id, [...(marks.get(id) ?? []), message]);

  const inside = project.links.filter((link) => members.has(link.sourceId) && members.has(link.targetId));
  for (const link of inside) {
    const source = byId.get(link.sourceId)!;
    const target = byId.get(link.targetId)!;
    if (!source.kind || !target.kind || allowedSide(source, target) === null) {
      mark(link.sourceId, UNSUPPORTED_LINK);
      mark(link.targetId, UNSUPPORTED_LINK);
    }
  }

  // Kahn's order; the project's node order decides among the nodes that are ready together.
  const waitingOn = new Map(nodes.map((node) => [node.id, 0]));
  for (const link of inside) waitingOn.set(link.targetId, waitingOn.get(link.targetId)! + 1);
  const order: string[] = [];
  const done = new Set<string>();
  for (;;) {
    const next = nodes.find((node) => !done.has(node.id) && waitingOn.get(node.id) === 0);
    if (!next) break;
    done.add(next.id);
    order.push(next.id);
    for (const link of inside) if (link.sourceId === next.id) waitingOn.set(link.targetId, waitingOn.get(link.targetId)! - 1);
  }
  for (const node of nodes) if (!done.has(node.id)) mark(node.id, CYCLE);

  for (const node of nodes) {
    const upstream = project.links.filter((link) => link.targetId === node.id).map((link) => byId.get(link.sourceId)).filter((n) => n !== undefined);
    if (!node.kind) mark(node.id, UNTYPED);
    else if (node.kind === "result" && !isImageNode(node) && upstream.length === 0) mark(node.id, `${node.title}缺少上游输入`);
    else if (node.kind === "reverse" && !upstream.some(hasVideo) && !hasVideo(node)) mark(node.id, `${node.title}缺少视频输入`);
    else if (node.kind === "storyboard" && !(upstream.some((n) => n.kind === "prompt") && upstream.some(isImageNode))) {
      mark(node.id, `${node.title}需要同时接入提示词和图像`);
    } else if (node.kind === "prompt" && !promptText(node) && upstream.length === 0) mark(node.id, `${node.title}没有提示词或上游输入`);
  }

  if (marks.size === 0) return { ok: true, order };
  const messages = [...new Set([...marks.values()].flat())].slice(0, 3);
  return {
    ok: false,
    marks,
    notice: { title: "分组无法运行", message: messages.join("；") || "请检查分组内节点的输入和连接。" },
  };
}

// ---- one step of a running group ----

export type GroupStep =
  | { run: "image"; outputId: string; origin: RunOrigin }
  | { run: "video"; id: string }
  | { run: "storyboard"; id: string }
  | { run: "reverse"; id: string }
  | { run: "promptAnalysis"; id: string }
  | { run: "skip" }
  | { run: "fail"; message: string };

// What the group does for one node in its turn; `alreadyRun` holds the output nodes prompt nodes ran before.
export function groupStep(project: CanvasProject, id: string, title: string, alreadyRun: ReadonlySet<string>): GroupStep {
  const node = project.nodes.find((entry) => entry.id === id);
  if (!node) return { run: "fail", message: `${title}已不存在，请重新建立分组。` };
  const upstream = upstreamNodes(project, node);
  if (node.kind === "prompt" && boardOf(node) === "image") {
    if (!referencesReaching(project, node).some((reference) => reference.kind === "image")) return { run: "skip" };
    // Pictures without words: the words come from reading the pictures.
    if (!promptText(node)) return { run: "promptAnalysis", id };
    const fed = project.links
      .filter((link) => link.sourceId === id)
      .map((link) => project.nodes.find((entry) => entry.id === link.targetId))
      .find((entry) => entry !== undefined && entry.kind === "result" && isImageNode(entry));
    if (!fed) return { run: "fail", message: `${node.title}没有连接图像节点。` };
    return { run: "image", outputId: fed.id, origin: { from: "prompt", promptId: id, run: "edit" } };
  }
  if (node.kind === "result" && isImageNode(node)) {
    if (alreadyRun.has(id) || !upstream.some((entry) => entry.kind === "prompt")) return { run: "skip" };
    return { run: "image", outputId: id, origin: { from: "node" } };
  }
  if (node.kind === "result") return { run: "video", id };
  if (node.kind === "storyboard") return { run: "storyboard", id };
  if (node.kind === "reverse") return { run: "reverse", id };
  return { run: "skip" };
}

// A reverse analysis reports its own failures on the node; the group stops on them.
export function reverseFailure(project: CanvasProject, id: string, title: string): string | null {
  const state = project.nodes.find((entry) => entry.id === id)?.reverse as { status?: unknown; error?: unknown } | undefined;
  if (state?.status !== "failed") return null;
  return typeof state.error === "string" && state.error.trim() ? state.error : `${title}运行失败`;
}

// How each kind of step runs; the text of a failure, or null.
export interface GroupRunners {
  image(outputId: string, origin: RunOrigin): Promise<string | null>;
  video(id: string): Promise<string | null>;
  storyboard(id: string): Promise<string | null>;
  reverse(id: string): Promise<void>;
  promptAnalysis(id: string): Promise<void>;
}

export type GroupOutcome = { ok: true; ran: number } | { ok: false; nodeId: string; error: string };

// Runs the planned order one node after the other, each awaited, and counts the nodes that actually ran.
export async function runGroupInOrder(
  order: readonly string[],
  titles: ReadonlyMap<string, string>,
  project: () => CanvasProject,
  runners: GroupRunners,
): Promise<GroupOutcome> {
  const ranOutputs = new Set<string>();
  let ran = 0;
  for (const id of order) {
    const title = titles.get(id) ?? "";
    const step = groupStep(project(), id, title, ranOutputs);
    let error: string | null = null;
    switch (step.run) {
      case "skip":
        continue;
      case "fail":
        error = step.message;
        break;
      case "image":
        error = await runners.image(step.outputId, step.origin);
        ranOutputs.add(step.outputId);
        break;
      case "video":
        error = await runners.video(step.id);
        break;
      case "storyboard":
        error = await runners.storyboard(step.id);
        break;
      case "reverse":
        await runners.reverse(step.id);
        error = reverseFailure(project(), step.id, title);
        break;
      case "promptAnalysis":
        await runners.promptAnalysis(step.id);
        break;
    }
    if (error !== null) return { ok: false, nodeId: id, error };
    ran += 1;
  }
  return { ok: true, ran };
}

export const groupDoneNotice = (count: number): Notice => ({ title: "分组运行完成", message: `已按上下游顺序运行 ${count} 个节点。` });
export const GROUP_FAILED = "分组运行失败";
