// The detail-page node's board rules: its stored record, the product photos that reach it, the checks before
// the agent is called, the prompt node its prompts land in and the image node its pictures land in.

import type { CanvasImageResult, MediaReference } from "../../../../bridge/workRecords";
import { DETAIL_PAGE_TITLE, newNode, type CanvasNode, type CanvasProject, type PromptItem } from "../../board/boardRecords";
import { distinctReferences, upstreamNodes } from "../../board/nodeInputs";
import { imageHistoryEntry, withImageOutputs, type ImageRunInput } from "../../board/imageRun";

export interface DetailPageState {
  status: "idle" | "searching" | "generating" | "completed" | "failed";
  productInfo: string;
  searchAnswer: string;
  searchQueries: string[];
  prompts: string[];
  error: string;
  size: string;
  resolution: string;
  imageCount: "default" | number;
  modelRecordId?: string;
}

export const DEFAULT_DETAIL_PAGE: DetailPageState = {
  status: "idle",
  productInfo: "",
  searchAnswer: "",
  searchQueries: [],
  prompts: [],
  error: "",
  size: "3:4",
  resolution: "2k",
  imageCount: "default",
};

export function detailPageState(node: CanvasNode): DetailPageState {
  const stored = (node.detailPage ?? {}) as Partial<DetailPageState>;
  const merged = { ...DEFAULT_DETAIL_PAGE, ...stored };
  return {
    ...merged,
    searchQueries: Array.isArray(merged.searchQueries) ? merged.searchQueries : [],
    prompts: Array.isArray(merged.prompts) ? merged.prompts : [],
  };
}

// A picked media node becomes the detail page: an image board node of kind media that keeps its references.
export function asDetailPageNode(node: CanvasNode): CanvasNode {
  const { imageParameters: _parameters, ...rest } = node;
  return { ...rest, kind: "media", title: DETAIL_PAGE_TITLE, references: node.references ?? [], detailPage: { ...DEFAULT_DETAIL_PAGE } };
}

// Its own photos, those of linked media nodes (and what feeds them, each node once) and the outputs of linked
// image nodes; the same path counts once.
export function productImages(project: CanvasProject, node: CanvasNode): MediaReference[] {
  const seen = new Set<string>();
  const collect = (current: CanvasNode): MediaReference[] => {
    seen.add(current.id);
    const found = [...(current.references ?? [])];
    for (const upstream of upstreamNodes(project, current)) {
      if (seen.has(upstream.id)) continue;
      if (upstream.kind === "media") found.push(...collect(upstream));
      else if (upstream.kind === "result") {
        seen.add(upstream.id);
        found.push(...(upstream.resultOutputs ?? (upstream.resultOutput ? [upstream.resultOutput] : [])));
      }
    }
    return found;
  };
  const byPath = new Set<string>();
  return distinctReferences(collect(node)).filter((reference) => {
    if (reference.kind !== "image" || byPath.has(reference.path)) return false;
    byPath.add(reference.path);
    return true;
  });
}

export interface Notice {
  title: string;
  message: string;
}

export interface FoundModel {
  recordId: string;
  modelId: string;
  protocol: string;
  hasKey: boolean;
}

export interface DetailPagePlan {
  images: MediaReference[];
  imageModel: FoundModel;
  analysisModel: FoundModel;
}

const TOOL_PROTOCOLS = ["auto-chat", "openai-chat", "vizuvo-chat", "seedance-chat"];

export function planDetailPage(
  providerMode: string,
  project: CanvasProject,
  node: CanvasNode,
  imageModel: FoundModel | null,
  analysisModel: FoundModel | null,
): { ok: true; plan: DetailPagePlan } | { ok: false; notice: Notice } {
  const refuse = (title: string, message: string) => ({ ok: false as const, notice: { title, message } });
  if (providerMode !== "default") return refuse("功能仅限默认渠道", "一键详情页仅在默认渠道开放，自配 API 用户无法使用。");
  const images = productImages(project, node);
  if (images.length === 0) return refuse("请先添加产品图", "一键详情页至少需要一张产品图片。");
  if (!imageModel) return refuse("图像生成模型池为空", "请先在设置的图像生成模型池中添加模型。");
  if (!imageModel.hasKey) return refuse("服务密钥未配置", "请先为一键详情页选择的图像模型绑定服务并保存 API Key。");
  if (!analysisModel || !analysisModel.hasKey) return refuse("图像分析模型未配置", "一键详情页需要一个可用的图像理解模型来分析产品图。");
  if (!TOOL_PROTOCOLS.includes(analysisModel.protocol)) {
    return refuse("模型不支持工具调用", "一键详情页需要选择支持 OpenAI tools/function calling 的 GPT 兼容图像反推模型。");
  }
  return { ok: true, plan: { images, imageModel, analysisModel } };
}

const isImagePrompt = (node: CanvasNode | undefined): node is CanvasNode => node?.kind === "prompt" && node.board === "image";

const linkedFrom = (project: CanvasProject, sourceId: string, accept: (node: CanvasNode | undefined) => boolean) =>
  project.links.map((link) => (link.sourceId === sourceId ? project.nodes.find((entry) => entry.id === link.targetId) : undefined)).find(accept);

// The prompts go into the first image-board prompt node the detail page feeds, or a new one beside it.
export function withDetailPrompts(project: CanvasProject, detailId: string, prompts: readonly string[], ids: { node: string; link: string; item: () => string; now: string }) {
  const detail = project.nodes.find((entry) => entry.id === detailId);
  if (!detail) return { project, promptId: null };
  let target = linkedFrom(project, detailId, isImagePrompt);
  let next = project;
  if (!target) {
    target = newNode({ id: ids.node, kind: "prompt", board: "image", position: { x: detail.position.x + detail.width + 80, y: detail.position.y }, createdAt: ids.now });
    target.title = "提示词";
    next = {
      ...project,
      nodes: [...project.nodes, target],
      links: [...project.links, { id: ids.link, sourceId: detailId, targetId: target.id, side: "left", mode: "wire" }],
    };
  }
  const earlier = target.promptItems ?? [];
  const items: PromptItem[] = prompts.map((content, index) => ({ id: earlier[index]?.id ?? ids.item(), title: `提示词 ${index + 1}`, content, status: "completed" }));
  const promptId = target.id;
  return {
    promptId,
    project: {
      ...next,
      nodes: next.nodes.map((entry) =>
        entry.id === promptId ? { ...entry, prompt: "", promptItems: items } : entry.id === detailId ? { ...entry, detailPage: { ...detailPageState(entry), prompts: [...prompts] } } : entry,
      ),
    },
  };
}

export interface PromptOutcome {
  index: number;
  prompt: string;
  result?: CanvasImageResult;
  error?: string;
}

export function allFailedMessage(outcomes: readonly PromptOutcome[]): string {
  const failures = outcomes.filter((outcome) => outcome.error !== undefined).slice(0, 3);
  return "详情页图片全部生成失败：" + (failures.length > 0 ? failures.map((outcome) => `第${outcome.index + 1}份：${outcome.error}`).join("；") : "请检查模型协议或 API 返回。");
}

const isImageResult = (node: CanvasNode | undefined) => node?.kind === "result" && node.board === "image";

// Marks the prompt items, files the pictures in the image node the prompt node (or the detail page) feeds, or
// a new one beside the prompt node, and in the board history.
export function withDetailResults(
  project: CanvasProject,
  ids: { detail: string; prompt: string; output: string; link: string; entry: () => string; now: string },
  input: ImageRunInput,
  outcomes: readonly PromptOutcome[],
  elapsedMs: number,
): CanvasProject {
  const byIndex = new Map(outcomes.map((outcome) => [outcome.index, outcome]));
  let next: CanvasProject = {
    ...project,
    nodes: project.nodes.map((node) =>
      node.id !== ids.prompt
        ? node
        : {
            ...node,
            promptItems: (node.promptItems ?? []).map((item, index) => {
              const outcome = byIndex.get(index);
              if (!outcome) return item;
              return outcome.error === undefined ? { ...item, status: "completed" as const, error: undefined } : { ...item, status: "failed" as const, error: outcome.error };
            }),
          },
    ),
  };
  const successes = outcomes.filter((outcome) => outcome.result !== undefined);
  let output = linkedFrom(next, ids.prompt, isImageResult) ?? linkedFrom(next, ids.detail, isImageResult);
  if (!output) {
    const promptNode = next.nodes.find((entry) => entry.id === ids.prompt)!;
    output = newNode({ id: ids.output, kind: "result", board: "image", position: { x: promptNode.position.x + promptNode.width + 80, y: promptNode.position.y }, createdAt: ids.now });
    next = {
      ...next,
      nodes: [...next.nodes, output],
      links: [...next.links.filter((link) => !(link.sourceId === ids.detail && link.targetId === ids.output)), { id: ids.link, sourceId: ids.prompt, targetId: output.id, side: "left", mode: "wire" }],
    };
  }
  const entries = successes.map((outcome) =>
    imageHistoryEntry(ids.entry(), `详情页图片 ${outcome.index + 1}`, { ...input, archivePrompt: outcome.prompt }, outcome.result!, ids.now, elapsedMs),
  );
  return withImageOutputs(next, output.id, input, successes.map((outcome) => outcome.result!.output), entries);
}

export function doneNotice(outcomes: readonly PromptOutcome[]): Notice & { tone: "success" | "info" } {
  const failed = outcomes.filter((outcome) => outcome.error !== undefined).length;
  const made = outcomes.length - failed;
  return failed > 0
    ? { tone: "info", title: "详情页部分生成完成", message: `已生成 ${made} 张图片，${failed} 份失败项已标红并写入下游图像节点。` }
    : { tone: "success", title: "详情页生成完成", message: `已生成 ${made} 张图片并写入下游图像节点。` };
}

export function detailStatusLine(state: DetailPageState, running: boolean, imageCount: number, chosenCount: number | null): string {
  if (running && state.status === "searching") return "正在联网检索同类卖点…";
  if (running) return `正在并行生成 ${state.prompts.length > 0 ? state.prompts.length : chosenCount ?? "AI 分析数量"} 张…`;
  if (state.status === "completed") return `已完成 · ${state.prompts.length} 份隐藏提示词`;
  if (state.status === "failed") return state.error || "生成失败";
  return chosenCount === null
    ? `已接入 ${imageCount} 张产品图，默认按 AI 分析结果决定图片数量`
    : `已接入 ${imageCount} 张产品图，运行后生成 ${chosenCount} 张`;
}
