// The storyboard node's rules before and after `generate_storyboard_images`: its stored choices, the checks in
// order, the script sent, the images gathered from linked nodes, and the media node its frames land in.

import type { StoryboardPromptTemplate } from "../../../../bridge/settingsRecords";
import type { MediaReference } from "../../../../bridge/workRecords";
import { boardOf, isImageNode, newNode, type CanvasLink, type CanvasNode, type CanvasProject } from "../../board/boardRecords";
import { distinctReferences, linkedPromptText, referencesReaching, upstreamNodes } from "../../board/nodeInputs";
import { outputNodeImages } from "../../board/imageRun";

export interface StoryboardChoices {
  count: number;
  size: string;
  resolution: string;
  templateId?: string;
  modelRecordId?: string;
}

export const STORYBOARD_SIZES = ["9:16", "16:9", "1:1"];
export const STORYBOARD_RESOLUTIONS: [string, string][] = [
  ["1k", "1K"],
  ["2k", "2K"],
];
export const FRAMES_TITLE = "分镜素材";

const textOr = (value: unknown, fallback: string) => (typeof value === "string" && value.trim() !== "" ? value.trim() : fallback);

export function storyboardChoices(node: CanvasNode): StoryboardChoices {
  const stored = (node.storyboard ?? {}) as Record<string, unknown>;
  const count = typeof stored.count === "number" && Number.isFinite(stored.count) ? Math.min(10, Math.max(1, Math.round(stored.count))) : 4;
  const choices: StoryboardChoices = { count, size: textOr(stored.size, "9:16"), resolution: textOr(stored.resolution, "2k") };
  if (typeof stored.templateId === "string") choices.templateId = stored.templateId;
  if (typeof stored.modelRecordId === "string") choices.modelRecordId = stored.modelRecordId;
  return choices;
}

export const storyboardSummary = (choices: StoryboardChoices) => `${choices.count} 张 · ${choices.size} · ${choices.resolution.toUpperCase()}`;

export function chosenTemplate(templates: readonly StoryboardPromptTemplate[], templateId: string | undefined, defaultId: string) {
  return templates.find((entry) => entry.id === templateId) ?? templates.find((entry) => entry.id === defaultId) ?? templates[0];
}

// The pictures one linked media or image result node hands over, with what it gathers from its own links.
function imagesOfNode(project: CanvasProject, upstream: CanvasNode): MediaReference[] {
  if (!isImageNode(upstream)) return [];
  const found =
    upstream.kind === "media"
      ? referencesReaching(project, upstream)
      : [...outputNodeImages(project, upstream), ...(upstream.resultOutputs ?? (upstream.resultOutput ? [upstream.resultOutput] : []))];
  return distinctReferences(found).filter((reference) => reference.kind === "image");
}

// Everything the linked nodes hand over, a picture reached twice sent once.
export function storyboardImages(project: CanvasProject, node: CanvasNode): MediaReference[] {
  return distinctReferences(upstreamNodes(project, node).flatMap((upstream) => imagesOfNode(project, upstream)));
}

// The node's indicator counts a picture reached through two nodes twice.
export function linkedImageCount(project: CanvasProject, node: CanvasNode): number {
  return upstreamNodes(project, node).reduce((sum, upstream) => sum + imagesOfNode(project, upstream).length, 0);
}

export function storyboardScript(template: string, upstream: string): string {
  return template.includes("{{prompt}}") ? template.replaceAll("{{prompt}}", upstream) : `${template}\n\n上游文案：\n${upstream}`;
}

export interface Notice {
  title: string;
  message: string;
}

export interface StoryboardModel {
  recordId: string;
  modelId: string;
  hasKey: boolean;
}

export interface StoryboardPlan {
  choices: StoryboardChoices;
  script: string;
  images: MediaReference[];
  model: StoryboardModel;
}

export function planStoryboard(
  project: CanvasProject,
  node: CanvasNode,
  templates: { list: readonly StoryboardPromptTemplate[]; defaultId: string },
  lookup: (recordId: string | undefined) => StoryboardModel | null,
): { ok: true; plan: StoryboardPlan } | { ok: false; notice: Notice } {
  const refuse = (title: string, message: string) => ({ ok: false as const, notice: { title, message } });
  const choices = storyboardChoices(node);
  const template = (chosenTemplate(templates.list, choices.templateId, templates.defaultId)?.content ?? "").trim();
  if (!template) return refuse("请先选择分镜模板", "请让管理员分配模板，或前往设置新增分镜脚本提示词。");
  const upstream = linkedPromptText(project, node);
  if (!upstream) return refuse("还缺少上游文案", "请通过磁吸或连线接入提示词节点。");
  const images = storyboardImages(project, node);
  if (images.length === 0) return refuse("还缺少图像", "请通过磁吸或连线接入至少一张图片素材。");
  const model = lookup(choices.modelRecordId);
  if (!model) return refuse("分镜图模型池为空", "请先在设置的模型池中为“分镜图生成”添加模型。");
  if (!model.hasKey) return refuse("服务密钥未配置", "请先为当前分镜图模型绑定的服务保存 API Key。");
  return { ok: true, plan: { choices, script: storyboardScript(template, upstream), images, model } };
}

// A new node with the frames docked to the right of the storyboard node; earlier frame nodes stay.
export function withStoryboardFrames(project: CanvasProject, storyboardId: string, frames: readonly MediaReference[], ids: { node: string; link: string; now: string }) {
  const storyboard = project.nodes.find((entry) => entry.id === storyboardId);
  if (!storyboard) return { project, created: null };
  const board = boardOf(storyboard);
  const created = newNode({ id: ids.node, kind: "media", board, position: { x: 0, y: 0 }, createdAt: ids.now });
  created.title = FRAMES_TITLE;
  created.references = [...frames];
  created.position = { x: storyboard.position.x + storyboard.width + 10, y: storyboard.position.y + (storyboard.height - created.height) / 2 };
  return {
    project: {
      ...project,
      nodes: [...project.nodes, created],
      links: [...project.links, { id: ids.link, sourceId: storyboardId, targetId: created.id, side: "left" as const, mode: "dock" }],
    },
    created: created.id,
  };
}

export function doneNotice(images: number, failures: number): Notice & { tone: "info" | "success" } {
  return failures > 0
    ? { tone: "info", title: "分镜图已部分生成", message: `已生成 ${images} 张，${failures} 张失败。已成功的分镜已写入下游图像节点。` }
    : { tone: "success", title: "分镜图已生成", message: `${images} 张分镜图已自动加入下游图像节点。` };
}

// Older projects docked a storyboard's frames on the top side of their media node; they now sit beside it, docked
// on its left side.
export function withStoryboardLinksMended(project: CanvasProject): CanvasProject {
  const byId = new Map(project.nodes.map((node) => [node.id, node]));
  const moved = new Map<string, { x: number; y: number }>();
  let changed = false;
  const links = project.links.map((link) => {
    const source = byId.get(link.sourceId);
    const target = byId.get(link.targetId);
    if (link.side !== "top" || source?.kind !== "storyboard" || target?.kind !== "media") return link;
    changed = true;
    moved.set(target.id, { x: source.position.x + source.width + 10, y: source.position.y + (source.height - target.height) / 2 });
    return { ...link, side: "left" as const };
  });
  if (!changed) return project;
  return { ...project, links, nodes: project.nodes.map((node) => (moved.has(node.id) ? { ...node, position: moved.get(node.id)! } : node)) };
}

// While a storyboard node runs, the prompt and image nodes linked into it show as its running group.
export function runningStoryboardSources(project: CanvasProject, running: ReadonlySet<string>): Set<string> {
  const sources = new Set<string>();
  if (running.size === 0) return sources;
  for (const node of project.nodes) {
    if (node.kind !== "storyboard" || !running.has(node.id)) continue;
    for (const upstream of upstreamNodes(project, node)) if (upstream.kind === "prompt" || isImageNode(upstream)) sources.add(upstream.id);
  }
  return sources;
}

// The storyboard takes pictures at its top handle; every other link ends at a node's one left handle. A link
// names its side, not a handle, so projects stored before the top handle existed draw as they did.
export const STORYBOARD_TOP_HANDLE = "top";

export function linkTargetHandle(link: Pick<CanvasLink, "side">, target: Pick<CanvasNode, "kind"> | undefined): string | null {
  return link.side === "top" && target?.kind === "storyboard" ? STORYBOARD_TOP_HANDLE : null;
}
