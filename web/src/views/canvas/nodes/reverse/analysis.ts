// Turning pictures into prompts on a prompt node: every picture at once, one command each, the node's items
// rebuilt in input order afterwards, and failed items retried one by one.

import type { MediaReference } from "../../../../bridge/workRecords";
import { errorText } from "../../../../lib/errorText";
import { boardOf, type CanvasNode, type CanvasProject } from "../../board/boardRecords";
import { referencesReaching } from "../../board/nodeInputs";
import { owningReverseNode } from "./companions";
import { stillCurrent, type FlowContext, type PoolEntry, type ReverseFeature } from "./flowContext";
import {
  imageItemTitle,
  keyFrameItemTitle,
  nodeIn,
  patchNode,
  patchReverse,
  reverseStateOf,
  type AnalysisPromptItem,
  type VisualAnalysis,
} from "./reverseRecords";

export type AnalysisKind = "image" | "frame";

interface KindTexts {
  feature: ReverseFeature;
  emptyPool: string;
  noKey: string;
  noTemplate: string;
  partialFailure: (count: number) => string;
  stepFailure: (count: number) => string;
  retryDone: string;
  retryPoolTitle: string;
  retryTemplateTitle: string;
}

const TEXTS: Record<AnalysisKind, KindTexts> = {
  image: {
    feature: "text.reverse.image",
    emptyPool: "“图像反推”模型池为空，请先前往设置添加模型。",
    noKey: "当前图像反推模型绑定的 API 服务尚未配置密钥。",
    noTemplate: "请先在设置中填写图像反推提示词模板。",
    partialFailure: (count) => `${count} 张图像分析失败，可在下方单独重试。`,
    stepFailure: (count) => `${count} 张图像分析失败`,
    retryDone: "单张图像反推完成",
    retryPoolTitle: "图像反推模型池为空",
    retryTemplateTitle: "缺少图像反推模板",
  },
  frame: {
    feature: "text.reverse.video.visual",
    emptyPool: "“画面反推”模型池为空，请先前往设置添加模型。",
    noKey: "当前画面反推模型绑定的 API 服务尚未配置密钥。",
    noTemplate: "请先在设置中填写画面反推提示词模板。新版本不再内置默认模板。",
    partialFailure: (count) => `${count} 张画面分析失败，可在下方单独重试。`,
    stepFailure: (count) => `${count} 张关键帧分析失败`,
    retryDone: "单张画面反推完成",
    retryPoolTitle: "画面反推模型池为空",
    retryTemplateTitle: "缺少画面反推模板",
  },
};

export function analysisKindOf(node: CanvasNode): AnalysisKind {
  return boardOf(node) === "image" || node.reverseAnalysisKind === "image" ? "image" : "frame";
}

// The record the analysis runs with: the owning reverse node's pick, else the prompt node's own.
export function analysisRecordId(project: CanvasProject, node: CanvasNode): string | undefined {
  const owner = owningReverseNode(project, node.id);
  const picked = owner ? reverseStateOf(owner).visualModelRecordId : (node.reverseAnalysisModelRecordId as string | undefined);
  return picked || undefined;
}

export interface Picture {
  path: string;
  timestamp: number;
  referenceId: string;
}

export const imagesReaching = (project: CanvasProject, node: CanvasNode): MediaReference[] =>
  referencesReaching(project, node).filter((reference) => reference.kind === "image");

const templateOf = (context: FlowContext, kind: AnalysisKind) => (kind === "image" ? context.templates.image : context.templates.visual).trim();

interface Setup {
  kind: AnalysisKind;
  entry: PoolEntry;
  template: string;
  model: string;
}

// The pool entry, its key and the template; the reason when one is missing.
function analysisSetup(context: FlowContext, node: CanvasNode): Setup | { refused: string } {
  const kind = analysisKindOf(node);
  const texts = TEXTS[kind];
  const entry = context.lookup(texts.feature, analysisRecordId(context.project(), node));
  if (!entry) return { refused: texts.emptyPool };
  if (!entry.hasKey) return { refused: texts.noKey };
  const template = templateOf(context, kind);
  if (!template) return { refused: texts.noTemplate };
  return { kind, entry, template, model: entry.modelId || (kind === "image" ? "" : context.fallbackModels.visual) };
}

function analyseOne(context: FlowContext, setup: Setup, picture: Picture, index: number, total: number): Promise<string> {
  const request = {
    frame: { path: picture.path, timestamp: picture.timestamp },
    frameIndex: index,
    visualModel: setup.model,
    promptTemplate: setup.template,
    modelRecordId: setup.entry.recordId || undefined,
  };
  const answer = setup.kind === "image" ? context.commands.analyzeImage(request) : context.commands.analyzeFrame({ ...request, total });
  return answer.then((result) => result.prompt);
}

const setAnalysis = (project: CanvasProject, nodeId: string, change: (current: VisualAnalysis | undefined) => VisualAnalysis) =>
  patchNode(project, nodeId, (node) => ({ visualAnalysis: change(node.visualAnalysis as VisualAnalysis | undefined) }));

export function itemTitle(kind: AnalysisKind, index: number, timestamp: number): string {
  return kind === "image" ? imageItemTitle(index) : keyFrameItemTitle(index, timestamp);
}

export function analysisStatus(items: readonly AnalysisPromptItem[]): Pick<VisualAnalysis, "total" | "completed" | "status"> {
  const completed = items.filter((item) => item.status === "completed").length;
  return { total: items.length, completed, status: completed === items.length ? "completed" : "failed" };
}

// The joined prompts a reverse node keeps as its analysis: the non-empty items, in order.
export const joinedAnalysis = (items: readonly AnalysisPromptItem[]) =>
  items
    .map((item) => item.content.trim())
    .filter((content) => content !== "")
    .join("\n\n");

export type AnalysisOutcome = { ok: true; prompts: string[] } | { ok: false; error: string };

// The pictures analysed on `nodeId`: the given ones, else every image reaching the node.
export async function runFrameAnalysis(context: FlowContext, nodeId: string, given?: Picture[]): Promise<AnalysisOutcome> {
  const node = nodeIn(context.project(), nodeId);
  if (!node) return { ok: false, error: "找不到提示词节点。" };
  const setup = analysisSetup(context, node);
  if ("refused" in setup) return { ok: false, error: setup.refused };
  const texts = TEXTS[setup.kind];
  const pictures =
    given ?? imagesReaching(context.project(), node).map((reference, index) => ({ path: reference.path, timestamp: index, referenceId: reference.id }));
  if (pictures.length === 0) return { ok: false, error: "请先向该提示词节点接入包含图片的图像。" };

  const total = pictures.length;
  let completed = 0;
  context.update((project) => setAnalysis(project, nodeId, () => ({ total, completed: 0, status: "analyzing", promptNodeId: nodeId })));
  const settled = await Promise.all(
    pictures.map(async (picture, index) => {
      try {
        return { prompt: await analyseOne(context, setup, picture, index, total) };
      } catch (failure) {
        return { error: errorText(failure) };
      } finally {
        completed += 1;
        if (context.current()) context.update((project) => setAnalysis(project, nodeId, (current) => ({ ...current!, completed })));
      }
    }),
  );
  stillCurrent(context);

  const items: AnalysisPromptItem[] = settled.map((outcome, index) => ({
    id: context.newId(),
    title: itemTitle(setup.kind, index, pictures[index]!.timestamp),
    content: outcome.prompt ?? "",
    timestamp: pictures[index]!.timestamp,
    sourceReferenceId: pictures[index]!.referenceId,
    status: outcome.error === undefined ? "completed" : "failed",
    ...(outcome.error === undefined ? {} : { error: outcome.error }),
  }));
  const failed = settled.filter((outcome) => outcome.error !== undefined);
  const summary = analysisStatus(items);
  context.update((project) =>
    setAnalysis(patchNode(project, nodeId, () => ({ prompt: "", promptItems: items })), nodeId, () => ({
      ...summary,
      promptNodeId: nodeId,
      ...(failed.length > 0 ? { error: texts.partialFailure(failed.length) } : {}),
    })),
  );
  if (failed.length === 0) return { ok: true, prompts: items.map((item) => item.content) };
  const first = failed.find((outcome) => outcome.error)?.error;
  return { ok: false, error: texts.stepFailure(failed.length) + (first ? `：${first}` : "，请对失败项单独重试。") };
}

export type RetryOutcome = { ok: true; remaining: number; kind: AnalysisKind } | { ok: false; title: string; message: string; onNode?: boolean };

// One failed item again, with the picture it came from.
export async function retryAnalysisItem(context: FlowContext, nodeId: string, itemId: string): Promise<RetryOutcome> {
  const project = context.project();
  const node = nodeIn(project, nodeId);
  const items = (node?.promptItems ?? []) as AnalysisPromptItem[];
  const position = items.findIndex((item) => item.id === itemId);
  if (!node || position < 0) return { ok: false, title: "找不到原始画面", message: "这张失败画面对应的素材可能已被删除，请重新取帧后再运行。" };
  const kind = analysisKindOf(node);
  const texts = TEXTS[kind];
  const entry = context.lookup(texts.feature, analysisRecordId(project, node));
  if (!entry) return { ok: false, title: texts.retryPoolTitle, message: "请先在设置的对应模型池中添加模型。" };
  if (!entry.hasKey) return { ok: false, title: "服务密钥未配置", message: texts.noKey };
  const template = templateOf(context, kind);
  if (!template) return { ok: false, title: texts.retryTemplateTitle, message: "请先在设置的提示词模板库中完成配置。" };

  const item = items[position]!;
  const images = imagesReaching(project, node);
  const reference = images.find((entry) => entry.id === item.sourceReferenceId) ?? images[position];
  if (!reference) return { ok: false, title: "找不到原始画面", message: "这张失败画面对应的素材可能已被删除，请重新取帧后再运行。" };
  const setup: Setup = { kind, entry, template, model: entry.modelId || (kind === "image" ? "" : context.fallbackModels.visual) };
  const picture = { path: reference.path, timestamp: item.timestamp ?? position, referenceId: reference.id };
  let prompt: string;
  try {
    prompt = await analyseOne(context, setup, picture, position, items.length);
  } catch (failure) {
    stillCurrent(context);
    const error = errorText(failure);
    context.update((current) =>
      patchNode(current, nodeId, (target) => ({
        promptItems: ((target.promptItems ?? []) as AnalysisPromptItem[]).map((entry) => (entry.id === itemId ? { ...entry, status: "failed" as const, error } : entry)),
      })),
    );
    return { ok: false, title: "该画面重试失败", message: `该画面重试失败：${error}`, onNode: true };
  }
  stillCurrent(context);
  const updated = ((nodeIn(context.project(), nodeId)?.promptItems ?? items) as AnalysisPromptItem[]).map((entry) => {
    if (entry.id !== itemId) return entry;
    const { error: _error, ...rest } = entry;
    return { ...rest, content: prompt, status: "completed" as const, sourceReferenceId: reference.id };
  });
  const summary = analysisStatus(updated);
  const remaining = summary.total - summary.completed;
  context.update((current) => {
    const next = setAnalysis(patchNode(current, nodeId, () => ({ promptItems: updated })), nodeId, (analysis) => ({
      ...analysis,
      ...summary,
      promptNodeId: nodeId,
      error: remaining > 0 ? texts.partialFailure(remaining) : undefined,
    }));
    const owner = owningReverseNode(next, nodeId);
    return owner ? patchReverse(next, owner.id, () => ({ analysis: joinedAnalysis(updated) })) : next;
  });
  return { ok: true, remaining, kind };
}

export function retryNotice(outcome: Extract<RetryOutcome, { ok: true }>): { title: string; message: string } {
  const title = TEXTS[outcome.kind].retryDone;
  return {
    title,
    message: outcome.remaining > 0 ? `这张画面已补齐，仍有 ${outcome.remaining} 张失败项可继续单独重试。` : "所有画面提示词已补齐，可以继续运行统一重写。",
  };
}

export function analysisHeading(kind: AnalysisKind, analysis: VisualAnalysis | undefined, retrying: boolean): string {
  const noun = kind === "image" ? "图像" : "画面";
  if (analysis?.status === "analyzing") return `正在并行反推${noun}`;
  if (retrying) return `正在重试失败${noun}`;
  if (analysis?.status === "failed") return `部分${noun}反推失败`;
  return `${noun}反推已完成`;
}
