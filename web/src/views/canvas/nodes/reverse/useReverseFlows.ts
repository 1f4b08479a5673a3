// The reverse flows bound to this board and this program: the board's project, the commands, the model pools
// and templates of the settings, and the run registry's tokens.

import { useContext } from "react";
import { saveVideoReverseFrame } from "../../../../bridge/commands/media";
import { analyzeImageReverse, analyzeVideoReverseFrame, rewriteVideoReverseScript, transcribeVideoDialogue } from "../../../../bridge/commands/text";
import { localMediaUrl } from "../../../../bridge/media";
import { useApp } from "../../../../state/AppProvider";
import { featureBinding } from "../../../../state/settings/pools";
import { BoardActionsContext, type BoardActions } from "../../boardActions";
import type { AppSettings } from "../../../../bridge/settingsRecords";
import { retryAnalysisItem, retryNotice } from "./analysis";
import { capturingPlayer, hiddenPlayer } from "./capture";
import type { FlowContext, ReverseCommands } from "./flowContext";
import { patchNode, patchReverse, stoppedState, type VisualAnalysis } from "./reverseRecords";
import { captureCurrentFrame, runFramesOnly, runFullReverse, runImageReverse, runPromptAnalysis, runRewriteOnly, runTranscriptOnly } from "./reverseFlows";
import { finishRun, isCurrentRun, previewOf, startRun, stopRun, type RunKind } from "./runRegistry";
import { reverseVideoSource } from "./videoSource";
import { STOPPED_RUN } from "../runMarks";

const commands: ReverseCommands = {
  saveFrame: saveVideoReverseFrame,
  transcribe: transcribeVideoDialogue,
  analyzeFrame: analyzeVideoReverseFrame,
  analyzeImage: analyzeImageReverse,
  rewrite: rewriteVideoReverseScript,
};

const newId = () => crypto.randomUUID();

// A stopped analysis no longer shows progress.
const settledAnalysis = (analysis: VisualAnalysis | undefined): VisualAnalysis | undefined =>
  analysis?.status === "analyzing" ? { ...analysis, status: "idle" } : analysis;

// A preview whose duration is known can give pictures at once.
const loadedPreview = (nodeId: string) => {
  const video = previewOf(nodeId);
  return video && Number.isFinite(video.duration) && video.duration > 0 ? video : undefined;
};

export function useReverseFlows() {
  const { notify, settings } = useApp();
  const actions = useContext(BoardActionsContext);
  if (!actions) throw new Error("reverse nodes need BoardActionsContext");
  return reverseFlows(actions, notify, settings);
}

// The same flows for the board itself (a group run), which holds the actions rather than reading them.
export function reverseFlows(actions: BoardActions, notify: FlowContext["notify"], settings: AppSettings) {

  // A run reads and writes the project it started on, so answers that come after the user left still land.
  const contextFor = (nodeId: string, token: string, target = actions.runTarget()): FlowContext => ({
    project: target.project,
    update: target.write,
    notify,
    lookup: (feature, recordId) => {
      const binding = featureBinding(settings, feature, recordId || undefined);
      return binding ? { recordId: binding.recordId, modelId: binding.modelId, hasKey: binding.keyConfigured } : null;
    },
    templates: {
      visual: settings.videoReverseVisualPromptTemplate,
      rewrite: settings.videoReverseRewritePromptTemplate,
      image: settings.imageReversePromptTemplate,
    },
    fallbackModels: { speech: settings.videoReverseSpeechModel, visual: settings.videoReverseVisualModel, rewrite: settings.videoReverseRewriteModel },
    commands,
    newId,
    now: () => new Date().toISOString(),
    current: () => isCurrentRun(nodeId, token),
  });

  const run = async (nodeId: string, kind: RunKind, flow: (context: FlowContext) => Promise<void>) => {
    const token = startRun(nodeId, kind, newId);
    if (!token) return;
    try {
      await flow(contextFor(nodeId, token));
    } finally {
      finishRun(nodeId, token);
    }
  };

  const acquirePlayer = async (nodeId: string) => {
    const preview = loadedPreview(nodeId);
    if (preview) return capturingPlayer(preview);
    const node = actions.project().nodes.find((entry) => entry.id === nodeId);
    const source = node ? reverseVideoSource(actions.project(), node) : null;
    if (!source) throw "无法加载视频素材，请检查文件路径或格式。";
    return hiddenPlayer(localMediaUrl(source.reference.path));
  };

  return {
    fullRun: (nodeId: string) =>
      run(nodeId, "full", async (context) => {
        const preview = previewOf(nodeId);
        const captured = preview ? capturingPlayer(preview) : null;
        try {
          await runFullReverse(context, nodeId, captured?.player ?? null);
        } finally {
          captured?.release();
        }
      }),
    framesOnly: (nodeId: string) => run(nodeId, "frames", (context) => runFramesOnly(context, nodeId, () => acquirePlayer(nodeId))),
    transcriptOnly: (nodeId: string) => run(nodeId, "transcript", (context) => runTranscriptOnly(context, nodeId)),
    rewriteOnly: (nodeId: string) => run(nodeId, "rewrite", (context) => runRewriteOnly(context, nodeId)),
    captureNow: (nodeId: string) =>
      run(nodeId, "capture", async (context) => {
        const preview = loadedPreview(nodeId);
        if (!preview) return notify("info", "视频尚未加载", "请等待视频预览加载完成后再开始反推。");
        const captured = capturingPlayer(preview);
        try {
          await captureCurrentFrame(context, nodeId, captured.player, preview.currentTime);
        } finally {
          captured.release();
        }
      }),
    promptAnalysis: (promptId: string) => run(promptId, "analysis", (context) => runPromptAnalysis(context, promptId)),
    retryItem: (promptId: string, itemId: string) =>
      run(promptId, "retry", async (context) => {
        try {
          const outcome = await retryAnalysisItem(context, promptId, itemId);
          if (outcome.ok) {
            const notice = retryNotice(outcome);
            notify("success", notice.title, notice.message);
          } else notify(outcome.onNode ? "error" : "info", outcome.title, outcome.message);
        } catch {
          // stopped
        }
      }),
    imageReverse: (imageNodeId: string) => run(imageNodeId, "image", (context) => runImageReverse(context, imageNodeId)),
    // Ends the node's run (and the analysis of its frame prompt node) and returns running steps to "pending".
    stop: (nodeId: string, promptNodeId?: string) => {
      const stoppedNode = stopRun(nodeId);
      const stoppedPrompt = promptNodeId !== undefined && stopRun(promptNodeId);
      actions.update((project) => {
        let next = project;
        if (project.nodes.some((entry) => entry.id === nodeId && entry.kind === "reverse")) next = patchReverse(next, nodeId, stoppedState);
        return promptNodeId ? patchNode(next, promptNodeId, (node) => ({ visualAnalysis: settledAnalysis(node.visualAnalysis as VisualAnalysis | undefined) })) : next;
      });
      if (stoppedNode || stoppedPrompt) notify("info", STOPPED_RUN.title, STOPPED_RUN.message);
    },
  };
}
