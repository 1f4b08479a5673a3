// The video output node: the draft it submits with its checks in order, the board history entry of a finished
// task, how finished tasks reach the nodes that follow them, and the node's summary texts.

import type { GenerationDraft, GenerationParameters, MediaReference, VideoTask } from "../../../bridge/workRecords";
import { isWan3ReferenceModel } from "../../../state/videoModel";
import { changedParameters, type ParameterChange, type PoolEntry } from "../../create/parameters";
import { wanDraftProblem } from "../../create/precheck";
import { rebuildModelId } from "../../create/videoModels";
import { Wan3Models } from "./boardEdits";
import { boardOf, type CanvasNode, type CanvasProject, type HistoryEntry } from "./boardRecords";
import { mergeHistory } from "./imageRun";
import { distinctReferences, linkedPromptText, referencesReaching, upstreamNodes } from "./nodeInputs";

export const VIDEO_OUTPUT_TITLE = "视频输出";

// The pool record the page found for the node's parameters, or why there is none.
export interface VideoModelLookup {
  record: { modelId: string; recordId: string; protocol: string; hasKey: boolean } | null;
  poolEmpty: boolean;
}

export type VideoDraftDecision = { ok: true; draft: GenerationDraft } | { ok: false; reason: string };

// The parameters the node generates with: its own over the defaults, and its mode, when set, over theirs with
// the Seedance 2.0 id rebuilt for that mode.
export function nodeVideoParameters(node: CanvasNode, defaults: GenerationParameters): GenerationParameters {
  const parameters: GenerationParameters = { ...defaults, ...((node.parameters ?? {}) as Partial<GenerationParameters>) };
  const mode = node.resultMode;
  if (!mode || mode === "image" || mode === parameters.mode) return parameters;
  return { ...parameters, mode, model: parameters.model ? rebuildModelId(parameters.model, mode, parameters.region) : parameters.model };
}

// An edit of the node's own controls goes through the create page's one change function, so model, tier,
// region, mode and the model family's limits agree on the node as they do on the page.
export function editedNodeParameters(
  node: CanvasNode,
  defaults: GenerationParameters,
  change: ParameterChange,
  pool: readonly PoolEntry[],
): Pick<CanvasNode, "parameters" | "resultMode"> {
  const parameters = changedParameters(nodeVideoParameters(node, defaults), change, pool);
  return { parameters: { ...parameters }, resultMode: parameters.mode };
}

// The node once its submission returned a task: it follows the task with the parameters sent and shows no
// earlier result. The same project when the node is so already (the write reaches list and board alike).
export function withFollowedTask(project: CanvasProject, nodeId: string, parameters: GenerationParameters, taskId: string): CanvasProject {
  const node = project.nodes.find((entry) => entry.id === nodeId);
  if (!node) return project;
  const sent = { ...parameters };
  const already =
    node.taskId === taskId && node.resultOutputKind === "video" && !node.resultOutput && !node.resultOutputs && JSON.stringify(node.parameters) === JSON.stringify(sent);
  if (already) return project;
  const { resultOutput: _output, resultOutputs: _outputs, ...rest } = node;
  const followed: CanvasNode = { ...rest, parameters: sent, taskId, resultOutputKind: "video" };
  return { ...project, nodes: project.nodes.map((entry) => (entry.id === nodeId ? followed : entry)) };
}

export function videoOutputDraft(
  project: CanvasProject,
  nodeId: string,
  defaults: GenerationParameters,
  lookup: (parameters: GenerationParameters) => VideoModelLookup,
): VideoDraftDecision {
  const refuse = (reason: string): VideoDraftDecision => ({ ok: false, reason });
  const node = project.nodes.find((entry) => entry.id === nodeId);
  if (!node || node.kind !== "result" || boardOf(node) !== "video") return refuse("找不到视频输出节点。");
  const prompt = linkedPromptText(project, node);
  let parameters = nodeVideoParameters(node, defaults);
  const found = lookup(parameters);
  if (!found.record) return refuse(found.poolEmpty ? "“视频生成”模型池为空，请先前往设置添加模型。" : "请在视频输出节点重新选择生成模型。");
  if (!found.record.hasKey) return refuse("当前视频模型绑定的 API 服务尚未配置密钥，请先前往设置保存 API Key。");
  parameters = { ...parameters, model: found.record.modelId, modelRecordId: found.record.recordId };
  const references = distinctReferences(
    upstreamNodes(project, node)
      .filter((entry) => entry.kind === "prompt")
      .flatMap((entry) => referencesReaching(project, entry)),
  );
  const images = references.filter((reference) => reference.kind === "image");
  const title = node.title.trim() || VIDEO_OUTPUT_TITLE;
  const wan = isWan3ReferenceModel(found.record.modelId);
  if (wan) {
    const problem = wanDraftProblem({ title, prompt, references, parameters });
    if (problem) return refuse(problem);
  }
  if (!prompt && parameters.mode !== "i2v") return refuse("请先通过磁吸或连线接入提示词节点。");
  if (parameters.mode === "i2v" && images.length === 0) return refuse("首尾帧模式需要先通过磁吸或连线接入图片素材。");
  if (parameters.mode === "multi" && !wan && references.length === 0) return refuse("多模态模式需要先通过磁吸或连线接入图像素材。");
  if (found.record.protocol === "gemini-veo") {
    if (references.some((reference) => reference.kind !== "image")) return refuse("Gemini Veo 当前只支持图片输入。");
    if (parameters.mode === "i2v" && images.length > 2) return refuse("Gemini Veo 首尾帧最多支持两张图片。");
    if (parameters.mode === "multi" && references.length > 3) return refuse("Gemini Veo 多参考图最多支持三张图片。");
  }
  if (references.some((reference) => reference.kind === "video" && !reference.path)) return refuse("上游结果尚未准备好，完成后才能作为图像素材。");
  return { ok: true, draft: { title, prompt, references, parameters } };
}

// Whether a video output node of the project generates with a Wan 3.0 model (its own, else the settings'
// default): media nodes then take audio as well and hold more references.
export function wan3ModelsOf(project: CanvasProject, defaultModel: string): Wan3Models {
  const inUse = project.nodes.some((node) => {
    if (node.kind !== "result" || boardOf(node) !== "video") return false;
    const model = (node.parameters as Partial<GenerationParameters> | undefined)?.model;
    return isWan3ReferenceModel(typeof model === "string" && model ? model : defaultModel);
  });
  return inUse ? Wan3Models.InUse : Wan3Models.Unused;
}

// ---- finished tasks on the board ----

const hasVideo = (task: VideoTask) => task.status === "completed" && Boolean(task.outputPath || task.outputUrl);

export function taskReference(task: VideoTask): MediaReference {
  return {
    id: "task-reference-" + task.id,
    name: task.title || "上游视频",
    path: task.outputPath || task.outputUrl || "",
    kind: "video",
    size: 0,
    alias: null,
    role: "reference",
    editHistory: [],
    previewRequired: false,
  };
}

export function taskHistoryEntry(task: VideoTask): HistoryEntry {
  const costed = task.costSource === "provider_actual" && typeof task.costAmount === "number" && Number.isFinite(task.costAmount);
  return {
    id: "video-task-" + task.id,
    title: task.title || "视频作品",
    kind: "video",
    reference: taskReference(task),
    prompt: task.prompt,
    createdAt: task.updatedAt || task.createdAt,
    model: task.model,
    ...(costed ? { costAmount: task.costAmount!, ...(task.costCurrency ? { costCurrency: task.costCurrency } : {}) } : {}),
  };
}

const isRemote = (path: string) => /^(https?:|blob:|data:)/i.test(path);

// An entry already on the board keeps its local file over a remote one, its time, and its cost when the new
// entry has none.
function mergedEntry(old: HistoryEntry | undefined, fresh: HistoryEntry): HistoryEntry {
  if (!old) return fresh;
  const keepFile = !isRemote(old.reference.path) && isRemote(fresh.reference.path);
  return {
    ...fresh,
    reference: keepFile ? old.reference : fresh.reference,
    createdAt: old.createdAt,
    ...(fresh.costAmount === undefined && old.costAmount !== undefined ? { costAmount: old.costAmount, costCurrency: old.costCurrency } : {}),
  };
}

// The project with the finished videos of `tasks` in its output nodes and history; the same object when
// nothing changed, so an unchanged project is not saved again.
export function withFinishedTasks(project: CanvasProject, tasks: readonly VideoTask[]): CanvasProject {
  const finished = new Map(tasks.filter(hasVideo).map((task) => [task.id, task]));
  if (finished.size === 0) return project;
  let changed = false;
  const nodes = project.nodes.map((node): CanvasNode => {
    const task = node.taskId ? finished.get(node.taskId) : undefined;
    if (!task || node.kind !== "result" || boardOf(node) !== "video") return node;
    const shown = node.resultOutput;
    if (shown && shown.kind === "video" && !isRemote(shown.path)) return node;
    const reference = taskReference(task);
    if (shown && shown.path === reference.path) return node;
    changed = true;
    return { ...node, resultOutputKind: "video", resultOutput: reference };
  });
  const byId = new Map(project.history.map((entry) => [entry.id, entry]));
  const entries = [...finished.values()].map((task) => mergedEntry(byId.get("video-task-" + task.id), taskHistoryEntry(task)));
  const history = mergeHistory(project.history, entries);
  if (JSON.stringify(history) !== JSON.stringify(project.history)) changed = true;
  return changed ? { ...project, nodes, history } : project;
}

// ---- display ----

export function elapsedText(seconds: number): string {
  const whole = Math.max(0, Math.floor(seconds));
  if (whole < 60) return `${whole}s`;
  if (whole < 6000) return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, "0")}`;
  return `${Math.floor(whole / 60)}m`;
}

export function videoNodeSummary(task: VideoTask | undefined, submitting: boolean, open: boolean): string {
  if (task?.status === "in_progress") return open ? `正在生成视频 ${task.progress}%` : `生成中 ${task.progress}%`;
  if (task?.status === "failed") return open ? "生成失败，请重新提交" : "生成失败";
  if (submitting && !open) return "正在提交";
  return open ? "等待生成视频" : "等待生成";
}
