// The reverse node's runs: the full run (key frames and transcript side by side, then every frame analysed at
// once, then the rewrite), each step alone, a manual capture, and image reverse from an image node. Every await
// is followed by a check of the run's token, so a stopped run ends without writing.

import type { MediaReference } from "../../../../bridge/workRecords";
import { errorText } from "../../../../lib/errorText";
import { newNode, type CanvasProject } from "../../board/boardRecords";
import { analysisKindOf, joinedAnalysis, runFrameAnalysis, type Picture } from "./analysis";
import { clearCompanions, ensureCompanions, owningReverseNode, withKeyFrame, type CompanionIds } from "./companions";
import { StoppedRun, stillCurrent, type FlowContext, type FramePlayer, type PoolEntry } from "./flowContext";
import { keyFramePlan } from "./framePlan";
import {
  keyFrameName,
  nodeIn,
  patchNode,
  patchReverse,
  reverseStateOf,
  withStep,
  type AnalysisPromptItem,
  type ReverseFrame,
  type ReverseState,
  type StepName,
  type StepState,
} from "./reverseRecords";
import { reverseVideoSource } from "./videoSource";

export const NO_TRANSCRIPT = "（未识别到清晰台词）";

const refuse = (context: FlowContext, title: string, message: string) => context.notify("info", title, message);

const setReverse = (context: FlowContext, reverseId: string, change: (state: ReverseState) => Partial<ReverseState>) =>
  context.update((project) => patchReverse(project, reverseId, change));

const setStep = (context: FlowContext, reverseId: string, step: StepName, value: StepState, extra: Partial<ReverseState> = {}) =>
  setReverse(context, reverseId, (state) => ({ ...withStep(state, step, value), ...extra }));

const setPromptText = (project: CanvasProject, nodeId: string, text: string) =>
  patchNode(project, nodeId, () => ({ prompt: text, promptItems: [] }));

// The companions, made where missing; the board gets them in the same update as `then`.
function withCompanions(
  context: FlowContext,
  reverseId: string,
  then: (project: CanvasProject, ids: CompanionIds) => CanvasProject = (project) => project,
): CompanionIds {
  const prefix = context.newId();
  const now = context.now();
  const { ids } = ensureCompanions(context.project(), reverseId, prefix, now);
  context.update((project) => then(ensureCompanions(project, reverseId, prefix, now).project, ids));
  return ids;
}

function modelOf(entry: PoolEntry, fallback: string) {
  return entry.modelId || fallback;
}

// Captures `times` one after another; a frame that cannot be taken is skipped.
async function captureFrames(
  context: FlowContext,
  reverseId: string,
  mediaNodeId: string,
  player: FramePlayer,
  times: readonly number[],
  source: ReverseFrame["source"],
): Promise<ReverseFrame[]> {
  const title = nodeIn(context.project(), reverseId)?.title ?? "";
  const frames: ReverseFrame[] = [];
  for (const time of times) {
    stillCurrent(context);
    let saved: MediaReference;
    let at: number;
    try {
      const grabbed = await player.grab(time);
      stillCurrent(context);
      at = grabbed.time;
      saved = await context.commands.saveFrame(grabbed.dataUrl, keyFrameName(title, at));
    } catch (failure) {
      if (failure instanceof StoppedRun) throw failure;
      continue;
    }
    stillCurrent(context);
    const frame: ReverseFrame = { id: saved.id, path: saved.path, name: saved.name, timestamp: at, source, size: saved.size };
    frames.push(frame);
    context.update((project) => withKeyFrame(project, reverseId, mediaNodeId, saved, frame));
  }
  return frames;
}

const framePictures = (frames: readonly ReverseFrame[]): Picture[] =>
  frames.map((frame) => ({ path: frame.path, timestamp: frame.timestamp, referenceId: frame.id }));

// Failures of a run end here: the node shows them; a stopped run shows nothing.
async function guarded(run: () => Promise<void>, onFailure: (message: string) => void) {
  try {
    await run();
  } catch (failure) {
    if (failure instanceof StoppedRun) return;
    onFailure(errorText(failure));
  }
}

export async function runFullReverse(context: FlowContext, reverseId: string, player: FramePlayer | null): Promise<void> {
  const project = context.project();
  const node = nodeIn(project, reverseId);
  if (!node) return;
  const state = reverseStateOf(node);
  const visualTemplate = context.templates.visual.trim();
  const rewriteTemplate = context.templates.rewrite.trim();
  if (!visualTemplate || !rewriteTemplate)
    return refuse(context, "视频反推模板未配置", "请先在设置中填写画面反推与脚本统一重写模板。新版本不再内置默认模板。");
  const source = reverseVideoSource(project, node);
  if (!source) return refuse(context, "请先接入视频", "将视频素材节点或已完成的视频输出节点连到视频反推节点。");
  if (!player || !Number.isFinite(player.duration) || player.duration <= 0)
    return refuse(context, "视频尚未加载", "请等待视频预览加载完成后再开始反推。");
  const speech = context.lookup("text.reverse.video.speech", state.speechModelRecordId);
  const visual = context.lookup("text.reverse.video.visual", state.visualModelRecordId);
  const rewrite = context.lookup("text.reverse.video.rewrite", state.rewriteModelRecordId);
  if (!speech || !visual || !rewrite) return refuse(context, "视频反推模型池不完整", "请在设置中为台词识别、画面反推和脚本统一重写分别添加模型。");
  if (!speech.hasKey || !visual.hasKey || !rewrite.hasKey)
    return refuse(context, "服务密钥未配置", "请先为视频反推流程所选模型绑定的全部服务保存 API Key。");

  const duration = player.duration;
  const ids = withCompanions(context, reverseId, (current, companions) =>
    clearCompanions(
      patchReverse(current, reverseId, () => ({
        speechModelRecordId: speech.recordId,
        visualModelRecordId: visual.recordId,
        rewriteModelRecordId: rewrite.recordId,
        frames: [],
        duration,
        status: "capturing",
        error: undefined,
        steps: { frames: "running", transcript: "running", visual: "pending", rewrite: "pending" },
        transcript: "",
        analysis: "",
        script: "",
      })),
      companions,
      ["frames", "visual", "transcript", "script"],
    ),
  );
  context.notify("info", "视频反推 Agent 已启动", "关键帧提取与台词识别正在两条线路同步执行。");

  let transcript = "";
  const speechLine = async (): Promise<string | null> => {
    try {
      transcript = await context.commands.transcribe(source.reference.path, modelOf(speech, context.fallbackModels.speech), speech.recordId || undefined);
    } catch (failure) {
      stillCurrent(context);
      setStep(context, reverseId, "transcript", "failed");
      return errorText(failure);
    }
    stillCurrent(context);
    context.update((current) =>
      patchReverse(setPromptText(current, ids.transcriptPromptNodeId, transcript.trim() || NO_TRANSCRIPT), reverseId, (now) => ({
        ...withStep(now, "transcript", "completed"),
        transcript,
      })),
    );
    return null;
  };

  let prompts: string[] = [];
  const pictureLine = async (): Promise<string | null> => {
    const frames = await captureFrames(context, reverseId, ids.referenceNodeId, player, keyFramePlan(duration), "automatic");
    if (frames.length === 0) {
      setStep(context, reverseId, "frames", "failed");
      return "没有成功截取到关键帧。";
    }
    setReverse(context, reverseId, (now) => {
      const framesDone = { ...now, ...withStep(now, "frames", "completed") };
      return { ...withStep(framesDone, "visual", "running"), status: "analyzing" };
    });
    const outcome = await runFrameAnalysis(context, ids.visualPromptNodeId, framePictures(frames));
    stillCurrent(context);
    if (!outcome.ok) {
      setStep(context, reverseId, "visual", "failed");
      return outcome.error;
    }
    prompts = outcome.prompts;
    setStep(context, reverseId, "visual", "completed", { analysis: prompts.join("\n\n") });
    return null;
  };

  await guarded(
    async () => {
      const errors = (await Promise.all([speechLine(), pictureLine()])).filter((error): error is string => error !== null);
      stillCurrent(context);
      if (errors.length > 0) throw new Error(errors.join("；"));
      setStep(context, reverseId, "rewrite", "running", { status: "rewriting" });
      let script: string;
      try {
        script = await context.commands.rewrite({
          transcript,
          visualPrompts: prompts,
          rewriteModel: modelOf(rewrite, context.fallbackModels.rewrite),
          promptTemplate: rewriteTemplate,
          modelRecordId: rewrite.recordId || undefined,
        });
      } catch (failure) {
        stillCurrent(context);
        setStep(context, reverseId, "rewrite", "failed");
        throw failure;
      }
      stillCurrent(context);
      context.update((current) =>
        patchReverse(setPromptText(current, ids.rewritePromptNodeId, script), reverseId, (now) => ({
          ...withStep(now, "rewrite", "completed"),
          script,
          status: "completed",
        })),
      );
      const count = reverseStateOf(nodeIn(context.project(), reverseId)).frames.length || prompts.length;
      context.notify("success", "视频反推 Agent 已完成", `已并行分析 ${count} 张关键帧，并将画面提示词与台词统一重写成脚本。`);
    },
    (message) => {
      setReverse(context, reverseId, () => ({ status: "failed", error: message }));
      context.notify("error", "视频反推 Agent 失败", message);
    },
  );
}

// Frames only. `acquire` gives the preview player or a hidden one (and how to let it go); its failures carry
// the user's message.
export async function runFramesOnly(
  context: FlowContext,
  reverseId: string,
  acquire: () => Promise<{ player: FramePlayer; release(): void }>,
): Promise<void> {
  const node = nodeIn(context.project(), reverseId);
  if (!node) return;
  if (!reverseVideoSource(context.project(), node)) return refuse(context, "请先接入视频", "将视频素材节点或已完成的视频输出节点连到视频反推节点。");
  const ids = withCompanions(context, reverseId, (current, companions) =>
    clearCompanions(
      patchReverse(current, reverseId, (state) => ({ ...withStep(state, "frames", "running"), frames: [], analysis: "", script: "", error: undefined })),
      companions,
      ["frames", "visual", "script"],
    ),
  );
  await guarded(
    async () => {
      const { player, release } = await acquire();
      stillCurrent(context);
      try {
        setReverse(context, reverseId, () => ({ duration: player.duration }));
        const frames = await captureFrames(context, reverseId, ids.referenceNodeId, player, keyFramePlan(player.duration), "automatic");
        if (frames.length === 0) throw new Error("没有成功截取到关键帧，请检查视频是否可以正常播放。");
        setStep(context, reverseId, "frames", "completed");
        context.notify("success", "关键帧取帧完成", `已截取 ${frames.length} 张关键帧并输出到「关键帧素材」节点，可继续手动画面反推。`);
      } finally {
        release();
      }
    },
    (message) => {
      setStep(context, reverseId, "frames", "failed", { error: message });
      context.notify("error", "关键帧取帧失败", message);
    },
  );
}

export async function runTranscriptOnly(context: FlowContext, reverseId: string): Promise<void> {
  const project = context.project();
  const node = nodeIn(project, reverseId);
  if (!node) return;
  const source = reverseVideoSource(project, node);
  if (!source) return refuse(context, "请先接入视频", "将视频素材节点或已完成的视频输出节点连到视频反推节点。");
  const entry = context.lookup("text.reverse.video.speech", reverseStateOf(node).speechModelRecordId);
  if (!entry) return refuse(context, "台词识别模型池为空", "请先在设置的模型池中为“台词识别”添加模型。");
  if (!entry.hasKey) return refuse(context, "服务密钥未配置", "请先为当前台词识别模型绑定的服务保存 API Key。");
  const ids = withCompanions(context, reverseId, (current, companions) =>
    clearCompanions(
      patchReverse(current, reverseId, (state) => ({ ...withStep(state, "transcript", "running"), transcript: "", script: "", error: undefined })),
      companions,
      ["transcript", "script"],
    ),
  );
  await guarded(
    async () => {
      const transcript = await context.commands.transcribe(source.reference.path, modelOf(entry, context.fallbackModels.speech), entry.recordId || undefined);
      stillCurrent(context);
      context.update((current) =>
        patchReverse(setPromptText(current, ids.transcriptPromptNodeId, transcript.trim() || NO_TRANSCRIPT), reverseId, (state) => ({
          ...withStep(state, "transcript", "completed"),
          transcript,
        })),
      );
      context.notify(
        "success",
        "台词识别完成",
        transcript.trim() ? "识别结果已输出到「台词识别」提示词节点。" : "没有识别到清晰台词，已记录无台词结果。",
      );
    },
    (message) => {
      setStep(context, reverseId, "transcript", "failed", { error: message });
      context.notify("error", "台词识别失败", message);
    },
  );
}

// The "画面反推" button of a prompt node: its pictures analysed; on a reverse node's frame prompt node the
// reverse node's step and analysis follow.
export async function runPromptAnalysis(context: FlowContext, promptNodeId: string): Promise<void> {
  const node = nodeIn(context.project(), promptNodeId);
  if (!node) return;
  const owner = owningReverseNode(context.project(), promptNodeId);
  const image = analysisKindOf(node) === "image";
  if (owner) setStep(context, owner.id, "visual", "running");
  await guarded(
    async () => {
      const outcome = await runFrameAnalysis(context, promptNodeId);
      stillCurrent(context);
      if (!outcome.ok) throw new Error(outcome.error);
      if (owner) setStep(context, owner.id, "visual", "completed", { analysis: outcome.prompts.join("\n\n") });
      context.notify("success", image ? "图像反推完成" : "画面反推完成", `已并行产出 ${outcome.prompts.length} 份画面提示词。`);
    },
    (message) => {
      if (owner) {
        const items = (nodeIn(context.project(), promptNodeId)?.promptItems ?? []) as AnalysisPromptItem[];
        setStep(context, owner.id, "visual", "failed", { error: message, analysis: joinedAnalysis(items) });
      }
      context.notify("error", image ? "图像反推失败" : "画面反推失败", message);
    },
  );
}

export async function runRewriteOnly(context: FlowContext, reverseId: string): Promise<void> {
  const project = context.project();
  const node = nodeIn(project, reverseId);
  if (!node) return;
  const template = context.templates.rewrite.trim();
  if (!template) return refuse(context, "缺少统一重写模板", "请先在设置中填写脚本统一重写模板。新版本不再内置默认模板。");
  const entry = context.lookup("text.reverse.video.rewrite", reverseStateOf(node).rewriteModelRecordId);
  if (!entry) return refuse(context, "统一重写模型池为空", "请先在设置的模型池中为“脚本统一重写”添加模型。");
  if (!entry.hasKey) return refuse(context, "服务密钥未配置", "请先为视频反推流程所选模型绑定的全部服务保存 API Key。");
  const ids = withCompanions(context, reverseId);
  const visualNode = nodeIn(context.project(), ids.visualPromptNodeId);
  const items = (visualNode?.promptItems ?? []) as AnalysisPromptItem[];
  const failed = items.filter((item) => item.status === "failed").length;
  if (failed > 0) return refuse(context, "还有画面反推失败", `请先在「画面提示词」节点中单独重试剩余 ${failed} 张画面，再运行统一重写。`);
  const fromItems = items.map((item) => item.content.trim()).filter((content) => content !== "");
  const ownText = (visualNode?.prompt ?? "").trim();
  const visualPrompts = fromItems.length > 0 ? fromItems : ownText ? [ownText] : [];
  if (visualPrompts.length === 0) return refuse(context, "缺少画面反推结果", "请先在「画面提示词」节点完成画面反推。");
  const transcript = (nodeIn(context.project(), ids.transcriptPromptNodeId)?.prompt ?? "").trim();
  if (!transcript) return refuse(context, "缺少台词识别结果", "请先在「台词识别」节点点击开始，等待识别完成。");

  context.update((current) => patchReverse(setPromptText(current, ids.rewritePromptNodeId, ""), reverseId, (state) => withStep(state, "rewrite", "running")));
  await guarded(
    async () => {
      const script = await context.commands.rewrite({
        transcript,
        visualPrompts,
        rewriteModel: modelOf(entry, context.fallbackModels.rewrite),
        promptTemplate: template,
        modelRecordId: entry.recordId || undefined,
      });
      stillCurrent(context);
      context.update((current) =>
        patchReverse(setPromptText(current, ids.rewritePromptNodeId, script), reverseId, (state) => ({
          ...withStep(state, "rewrite", "completed"),
          script,
          status: "completed",
          error: undefined,
        })),
      );
      context.notify("success", "统一重写完成", "画面提示词与台词已整理为一份完整视频脚本。");
    },
    (message) => {
      setStep(context, reverseId, "rewrite", "failed", { error: message });
      context.notify("error", "统一重写失败", message);
    },
  );
}

// "截图当前画面": the picture the preview shows now, kept as a manual frame.
export async function captureCurrentFrame(context: FlowContext, reverseId: string, player: FramePlayer, time: number): Promise<void> {
  const ids = withCompanions(context, reverseId);
  await guarded(
    async () => {
      const frames = await captureFrames(context, reverseId, ids.referenceNodeId, player, [time], "manual");
      if (frames.length === 0) throw new Error("没有成功截取到关键帧，请检查视频是否可以正常播放。");
    },
    (message) => context.notify("error", "截图失败", message),
  );
}

// The pictures of an image node, in its material stack's order.
export function nodePictures(project: CanvasProject, nodeId: string): MediaReference[] {
  const node = nodeIn(project, nodeId);
  if (!node) return [];
  const outputs = node.resultOutputs ?? (node.resultOutput ? [node.resultOutput] : []);
  return [...(node.references ?? []), ...outputs].filter((reference) => reference.kind === "image");
}

export const shownPictureIndex = (count: number) => Math.floor(count / 2);

export async function runImageReverse(context: FlowContext, imageNodeId: string, shown?: number): Promise<void> {
  const project = context.project();
  const node = nodeIn(project, imageNodeId);
  if (!node) return;
  const pictures = nodePictures(project, imageNodeId);
  const index = shown ?? shownPictureIndex(pictures.length);
  const picture = pictures[index];
  if (!picture) return refuse(context, "缺少图像素材", "请先向图像节点添加图片，再进行图像反推。");
  const entry = context.lookup("text.reverse.image", node.reverseAnalysisModelRecordId as string | undefined);
  if (!entry) return refuse(context, "图像反推模型池为空", "请先在设置的模型池中为“图像反推”添加模型。");
  if (!entry.hasKey) return refuse(context, "服务密钥未配置", "请先为当前图像反推模型绑定的服务保存 API Key。");
  if (!context.templates.image.trim()) return refuse(context, "缺少图像反推模板", "请先在设置中填写图像反推提示词模板。");

  const promptNode = {
    ...newNode({
      id: context.newId(),
      kind: "prompt",
      board: node.board ?? "video",
      position: { x: node.position.x + node.width + 100, y: node.position.y },
      createdAt: context.now(),
    }),
    reverseAnalysisKind: "image",
    reverseAnalysisModelRecordId: entry.recordId,
  };
  const linkId = context.newId();
  context.update((current) => ({
    ...current,
    nodes: [...current.nodes, promptNode],
    links: [...current.links, { id: linkId, sourceId: imageNodeId, targetId: promptNode.id, side: "left", mode: "wire" }],
  }));
  await guarded(
    async () => {
      const outcome = await runFrameAnalysis(context, promptNode.id, [{ path: picture.path, timestamp: index, referenceId: picture.id }]);
      stillCurrent(context);
      if (!outcome.ok) throw new Error(outcome.error);
      context.notify("success", "图像反推完成", `已将“${picture.name}”的结果保存到新的提示词节点。`);
    },
    (message) => context.notify("error", "图像反推失败", message),
  );
}
