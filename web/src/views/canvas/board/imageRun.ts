// The image board's generation rules before any command: the multi-image edit prompt, the input of an image
// output node with its refusals in order, the result line under an image, the board history, and the retries of
// a prompt item.

import type { CanvasImageResult, MediaReference } from "../../../bridge/workRecords";
import { firstCodePoints } from "../../../lib/text";
import { isImageNode, type CanvasNode, type CanvasProject, type HistoryEntry } from "./boardRecords";
import { distinctReferences, linkedPromptText, referencesReaching, upstreamNodes } from "./nodeInputs";
import { normalImageSize, normalResolution } from "./imageParameters";
import type { Notice } from "./linkRules";

// ---- multi-image edit prompt ----

const MENTION = "@?图(\\d{1,2}|[一二三四五六七八九十]{1,3})";
const NUMERALS = "一二三四五六七八九";

// 十二 = 12, 二十 = 20, 二十三 = 23; NaN for a spelling that is no number.
function chineseNumber(text: string): number {
  const digit = (char: string | undefined) => (char === undefined ? 0 : NUMERALS.indexOf(char) + 1);
  const ten = text.indexOf("十");
  if (ten < 0) return text.length === 1 ? digit(text) : Number.NaN;
  if (text.indexOf("十", ten + 1) >= 0) return Number.NaN;
  const tens = ten === 0 ? 1 : ten === 1 ? digit(text[0]) : Number.NaN;
  const units = text.slice(ten + 1);
  if (units.length > 1) return Number.NaN;
  return tens * 10 + (units ? digit(units) : 0);
}

function mentionNumber(token: string): number {
  return /^\d+$/.test(token) ? Number(token) : chineseNumber(token);
}

const BASE_PATTERNS = [
  new RegExp(`^\\s*请?(?:使用|基于)${MENTION}`),
  new RegExp(`以${MENTION}(?:为|作为)`),
  new RegExp(`${MENTION}(?:作为|当作|设为)(?:底图|基础图|基础|基准图|基准|主图|画布)`),
];

export function baseImageNumber(instruction: string): number | null {
  for (const pattern of BASE_PATTERNS) {
    const found = pattern.exec(instruction);
    if (found) return mentionNumber(found[1]!);
  }
  return null;
}

export interface EditPrompt {
  prompt: string;
  // The images in the order the prompt numbers them.
  images: MediaReference[];
}

export function multiImageEditPrompt(instruction: string, images: readonly MediaReference[]): EditPrompt {
  const base = baseImageNumber(instruction);
  const numbers = images.map((_, index) => index + 1);
  const order = base !== null && base >= 1 && base <= images.length ? [base, ...numbers.filter((n) => n !== base)] : numbers;
  const positionOf = (number: number) => order.indexOf(number) + 1;
  const rewritten = instruction.replace(new RegExp(MENTION, "g"), (whole, token: string) => {
    const number = mentionNumber(token);
    if (!(number >= 1 && number <= images.length)) return whole;
    const position = positionOf(number);
    return `第${position}张输入图片（Image ${position}，对应界面图${number}）`;
  });
  const mapping = order.map((number, index) => {
    const position = index + 1;
    const alias = firstCodePoints((images[number - 1]!.alias ?? "").trim(), 60);
    return (
      `- Image ${position}（第${position}张输入图片）= 界面图${number}` +
      (alias ? `，素材名称“${alias}”` : "") +
      (order.length > 0 && base !== null && number === base && order[0] === base ? "；这是编辑基准图" : "")
    );
  });
  const prompt = [
    "这是多图图像编辑任务。必须生成执行编辑后的新图片，不能把任何输入图片原样返回。",
    "【输入图片映射】\n" + mapping.join("\n"),
    "【必须执行的编辑指令】\n" + rewritten,
    "严格按照上面的 Image 序号取用对应图片。只修改指令要求的对象和区域，未指定区域保持基准图的构图、光线和质感。输出中必须能清楚看到指令要求的变化，只输出一张最终图片。",
  ].join("\n\n");
  return { prompt, images: order.map((number) => images[number - 1]!) };
}

// ---- input of an image output node ----

// A prompt node's items run sends each item as a text to draw or as an edit of the images reaching the prompt.
export type RunOrigin =
  | { from: "node" }
  | { from: "prompt"; promptId: string; run: "text" | "edit" }
  | { from: "prompt"; promptId: string; run: "items"; sends: "text" | "edit" };

// The model the page found for the run's feature, or why none was found.
export interface ImageModelChoice {
  feature: "image.edit" | "image.generate";
  record: { modelId: string; recordId: string; protocol: string; managed: boolean; hasKey: boolean } | null;
  poolEmpty: boolean;
}

export interface ImageRunInput {
  title: string;
  prompt: string;
  archivePrompt: string;
  archiveSource: "edit" | "canvas";
  images: MediaReference[];
  protocol: string;
  model: string;
  modelRecordId: string;
  size: string;
  resolution: string;
}

export type ImageInputDecision = { ok: true; input: ImageRunInput } | { ok: false; reason: string };

export const MAX_IMAGE_REFERENCES = 14;

// The images an output node works from: its own, those of linked media nodes, those attached to the linked
// prompt nodes, and the outputs of linked composites.
export function outputNodeImages(project: CanvasProject, node: CanvasNode): MediaReference[] {
  const found: MediaReference[] = [...(node.references ?? [])];
  for (const upstream of upstreamNodes(project, node)) {
    if (upstream.kind === "media") found.push(...(upstream.references ?? []));
    else if (upstream.kind === "prompt") found.push(...referencesReaching(project, upstream));
    else if (upstream.kind === "composite" && upstream.resultOutput) found.push(upstream.resultOutput);
  }
  return distinctReferences(found).filter((reference) => reference.kind === "image");
}

const FEATURE_WORDS = { "image.edit": "图像编辑", "image.generate": "图像生成" } as const;

function modelFamilyRefusal(protocol: string, model: string, managed: boolean, imageCount: number): string | null {
  if (!managed) {
    if (protocol === "openai-image" && model.startsWith("veveduda-image-")) return "当前图像节点选择了 Seedance 图像模型，请改选 OpenAI Images 模型。";
    if (protocol === "seedance-image" && (model.startsWith("gpt-image-") || model.startsWith("dall-e-"))) {
      return "当前图像节点选择了 OpenAI Images 模型，请改选 Seedance 图像模型。";
    }
  }
  if (model === "veveduda-image-g2-t2i" && imageCount > 0) return "当前图像模型仅支持文生图，请移除参考图或在图像节点改用图生图模型。";
  if (model === "veveduda-image-g2-i2i") {
    if (imageCount === 0) return "当前图像模型至少需要一张参考图，请接入图像或在图像节点改用文生图模型。";
    if (imageCount > 10) return `当前图像模型最多支持 10 张参考图；当前接入了 ${imageCount} 张，请移除多余素材后重试。`;
  }
  if (protocol === "openai-image" && model === "dall-e-3" && imageCount > 0) return "DALL-E 3 不支持参考图编辑，请移除参考图或在图像节点改用 GPT Image 模型。";
  if (protocol === "openai-image" && model === "dall-e-2" && imageCount > 1) return "DALL-E 2 图片编辑仅支持一张参考图。";
  return null;
}

export function imageRunInput(
  project: CanvasProject,
  outputId: string,
  origin: RunOrigin,
  chooseModel: (feature: ImageModelChoice["feature"]) => ImageModelChoice,
): ImageInputDecision {
  const refuse = (reason: string): ImageInputDecision => ({ ok: false, reason });
  const node = project.nodes.find((entry) => entry.id === outputId);
  if (!node || !isImageNode(node)) return refuse("找不到图像节点。");
  if (origin.from === "prompt" && !project.links.some((link) => link.sourceId === origin.promptId && link.targetId === outputId)) {
    if (origin.run === "text") return refuse("文生图需要当前提示词节点直接连接图像节点。");
    if (origin.run === "edit") return refuse("图像编辑需要当前提示词节点直接连接图像节点。");
    return refuse("当前节点与图像节点的连线已失效，请重新连接后再运行。");
  }
  const text = linkedPromptText(project, node);
  const textOnly = origin.from === "prompt" && (origin.run === "text" || (origin.run === "items" && origin.sends === "text"));
  const images = textOnly ? [] : outputNodeImages(project, node);
  if (origin.from === "prompt" && origin.run === "edit" && images.length === 0) return refuse("请先为提示词节点接入至少一张图片。");
  if (!text) return refuse("请先在提示词节点填写内容。");
  if (images.length > MAX_IMAGE_REFERENCES) {
    return refuse(`图片生成最多支持 ${MAX_IMAGE_REFERENCES} 张参考图；当前接入了 ${images.length} 张，请移除多余素材后重试。`);
  }
  const feature = images.length > 0 ? "image.edit" : "image.generate";
  const choice = chooseModel(feature);
  const word = FEATURE_WORDS[feature];
  if (!choice.record) return refuse(choice.poolEmpty ? `“${word}”模型池为空，请先前往设置添加模型。` : "请先在图像节点选择图像模型。");
  if (!choice.record.hasKey) return refuse(`当前${word}模型绑定的 API 服务尚未配置密钥，请先前往设置保存 API Key。`);
  const family = modelFamilyRefusal(choice.record.protocol, choice.record.modelId, choice.record.managed, images.length);
  if (family) return refuse(family);
  const edit = images.length > 0 ? multiImageEditPrompt(text, images) : { prompt: text, images: [] };
  const facts = { protocol: choice.record.protocol, model: choice.record.modelId };
  return {
    ok: true,
    input: {
      title: node.title.trim() || "图像",
      prompt: edit.prompt,
      archivePrompt: text,
      archiveSource: images.length > 0 ? "edit" : "canvas",
      images: edit.images,
      protocol: choice.record.protocol,
      model: choice.record.modelId,
      modelRecordId: choice.record.recordId,
      size: normalImageSize(node.imageParameters?.size, facts),
      resolution: normalResolution(node.imageParameters?.resolution, facts),
    },
  };
}

// ---- results ----

export function durationText(ms: number): string {
  if (ms >= 60_000) {
    const minutes = Math.floor(ms / 60_000);
    return `${minutes}分${((ms - minutes * 60_000) / 1000).toFixed(1)}秒`;
  }
  if (ms >= 1000) return `${(ms / 1000).toFixed(1)}秒`;
  return `${Math.round(ms)}毫秒`;
}

function gcd(a: number, b: number): number {
  return b === 0 ? a : gcd(b, a % b);
}

export function reducedRatio(width: number, height: number): string {
  if (!(width > 0 && height > 0) || !Number.isInteger(width) || !Number.isInteger(height)) return "";
  const divisor = gcd(width, height);
  return `${width / divisor}:${height / divisor}`;
}

export interface ImageResultFacts {
  width?: number;
  height?: number;
  requestedSize: string;
  durationMs?: number;
  resolution: string;
}

export function resultLine(facts: ImageResultFacts): string {
  const real = facts.width && facts.height ? reducedRatio(facts.width, facts.height) : "";
  const requested = facts.requestedSize === "auto" ? "" : facts.requestedSize;
  return [
    facts.width && facts.height ? `${facts.width}×${facts.height}` : "尺寸读取中",
    real || requested ? `画幅 ${real || requested}` : "",
    real && requested && real !== requested ? `目标 ${requested}` : "",
    facts.durationMs !== undefined ? `用时 ${durationText(facts.durationMs)}` : "",
    facts.resolution.toUpperCase(),
  ]
    .filter(Boolean)
    .join(" · ");
}

export const HISTORY_LIMIT = 200;

// New entries first; an entry with a known id replaces the old one; newest first by `createdAt`, cut to 200.
export function mergeHistory(history: readonly HistoryEntry[], entries: readonly HistoryEntry[]): HistoryEntry[] {
  const incoming = new Map(entries.map((entry) => [entry.id, entry]));
  const kept = history.filter((entry) => !incoming.has(entry.id));
  return [...entries, ...kept]
    .map((entry, index) => ({ entry, index }))
    .sort((a, b) => (a.entry.createdAt < b.entry.createdAt ? 1 : a.entry.createdAt > b.entry.createdAt ? -1 : a.index - b.index))
    .map(({ entry }) => entry)
    .slice(0, HISTORY_LIMIT);
}

// ---- prompt items ----

export const ATTEMPT_WAITS_MS = [450, 900];

export class RunCancelled extends Error {}

// Up to three attempts with the waits between them; a cancellation ends at once, and so does a run stopped
// before its next attempt (each attempt is a paid request).
export async function withAttempts<T>(
  attempt: () => Promise<T>,
  wait: (ms: number) => Promise<void>,
  stopped: () => boolean,
): Promise<T> {
  for (let index = 0; ; index += 1) {
    if (stopped()) throw new RunCancelled();
    try {
      return await attempt();
    } catch (failure) {
      if (failure instanceof RunCancelled || index >= ATTEMPT_WAITS_MS.length) throw failure;
      await wait(ATTEMPT_WAITS_MS[index]!);
    }
  }
}

export interface ItemOutcome {
  index: number;
  error?: string;
}

export function itemsNotice(outcomes: readonly ItemOutcome[]): { tone: "error" | "info" | "success"; title: string; message: string } {
  const failed = outcomes.filter((outcome) => outcome.error !== undefined);
  const succeeded = outcomes.length - failed.length;
  if (succeeded === 0) {
    const parts = failed.slice(0, 3).map((outcome) => `${outcome.index + 1}：${outcome.error}`);
    return { tone: "error", title: "提示词拆分生成失败", message: "提示词拆分后全部生成失败：" + parts.join("；") };
  }
  if (failed.length > 0) {
    return {
      tone: "info",
      title: "提示词已部分生成",
      message: `已生成 ${succeeded} 张图片，${failed.length} 份失败项已标红，结果已写入图片输出节点。`,
    };
  }
  return { tone: "success", title: "提示词已并行生成", message: `已生成 ${succeeded} 张图片，结果已写入图片输出节点。` };
}

// ---- the output node a prompt node writes into ----

export type OutputTarget = { found: "one"; id: string } | { found: "none" } | { found: "several" };

export function promptOutputTarget(project: CanvasProject, promptId: string, selected: readonly string[]): OutputTarget {
  const linked = project.links
    .filter((link) => link.sourceId === promptId)
    .map((link) => project.nodes.find((entry) => entry.id === link.targetId))
    .filter((entry): entry is CanvasNode => entry !== undefined && entry.kind === "result" && isImageNode(entry));
  if (linked.length === 0) return { found: "none" };
  if (linked.length === 1) return { found: "one", id: linked[0]!.id };
  const chosen = linked.find((entry) => selected.includes(entry.id));
  return chosen ? { found: "one", id: chosen.id } : { found: "several" };
}

// What a prompt node's "文生图" or "图像编辑" button does: its prompt items run when it has any; otherwise the one
// image node it feeds runs once. No image node linked yet gives the user one to set up first.
export type PromptRunStart =
  | { start: "createOutput" }
  | { start: "refuse"; notice: Notice }
  | { start: "items"; outputId: string }
  | { start: "single"; outputId: string };

export const OUTPUT_CREATED: Notice = { title: "已创建图像节点", message: "请先设置图片画幅、画质和模型，再点击“文生图”开始生成。" };
export const CHOOSE_OUTPUT: Notice = { title: "请选择图像节点", message: "这个提示词连接了多个图像节点，请先选中要写入结果的节点。" };
export const PROMPT_NEEDED: Notice = { title: "请先填写提示词", message: "提示词节点需要文字内容才能生成图片。" };
export const IMAGES_NEEDED: Notice = { title: "请先接入图片", message: "图像编辑需要至少一张上游图片；纯文字生成请选“文生图”。" };

export function promptRunStart(project: CanvasProject, promptId: string, run: "text" | "edit", selected: readonly string[]): PromptRunStart | null {
  const promptNode = project.nodes.find((entry) => entry.id === promptId);
  if (!promptNode) return null;
  const target = promptOutputTarget(project, promptId, selected);
  if (target.found === "none") return { start: "createOutput" };
  if (target.found === "several") return { start: "refuse", notice: CHOOSE_OUTPUT };
  const hasItems = (promptNode.promptItems ?? []).some((item) => item.content.trim() !== "");
  if (!hasItems && !(promptNode.prompt ?? "").trim()) return { start: "refuse", notice: PROMPT_NEEDED };
  if (run === "edit" && !referencesReaching(project, promptNode).some((reference) => reference.kind === "image")) {
    return { start: "refuse", notice: IMAGES_NEEDED };
  }
  return { start: hasItems ? "items" : "single", outputId: target.id };
}

// ---- writing results ----

export function imageHistoryEntry(id: string, title: string, input: ImageRunInput, result: CanvasImageResult, createdAt: string, elapsedMs: number): HistoryEntry {
  const width = result.width && result.width > 0 ? result.width : undefined;
  const height = result.height && result.height > 0 ? result.height : undefined;
  return {
    id,
    title,
    kind: "image",
    reference: result.output,
    prompt: input.archivePrompt,
    createdAt,
    model: input.model,
    durationMs: result.durationMs ?? elapsedMs,
    ...(width ? { width } : {}),
    ...(height ? { height } : {}),
    aspectRatio: (width && height && reducedRatio(width, height)) || input.size,
    requestedSize: input.size,
    resolution: input.resolution,
    ...(result.costAmount !== null ? { costAmount: result.costAmount } : {}),
    ...(result.costCurrency !== null ? { costCurrency: result.costCurrency } : {}),
  };
}

// The output node with the run's outputs, its parameters and no task; the history with the run's entries.
export function withImageOutputs(project: CanvasProject, outputId: string, input: ImageRunInput, outputs: readonly MediaReference[], entries: readonly HistoryEntry[]): CanvasProject {
  const target = project.nodes.find((entry) => entry.id === outputId);
  if (!target || outputs.length === 0) return entries.length > 0 ? { ...project, history: mergeHistory(project.history, entries) } : project;
  const { taskId: _taskId, ...rest } = target;
  const updated: CanvasNode = {
    ...rest,
    imageParameters: { size: input.size, resolution: input.resolution, model: input.model, modelRecordId: input.modelRecordId },
    resultOutputKind: "image",
    resultOutput: outputs[0],
    resultOutputs: [...outputs],
  };
  return {
    ...project,
    nodes: project.nodes.map((entry) => (entry.id === outputId ? updated : entry)),
    history: mergeHistory(project.history, entries),
  };
}
