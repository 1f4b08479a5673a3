// The runs a board's nodes start: adding media, image generation (single node, or text-to-image from a prompt
// node) and the video output node's submission and stop. Each run holds a token; a result that arrives after
// its token was replaced or cleared is dropped. Results are written to the run's project through the page's
// canvas projects, so a run answered after the user left the canvas still lands on its board.

import { generateCanvasImage } from "../../bridge/commands/images";
import { pickMedia } from "../../bridge/files";
import { errorText } from "../../lib/errorText";
import { useApp } from "../../state/AppProvider";
import { isWan3ReferenceModel } from "../../state/videoModel";
import { checkWanMedia } from "../create/mediaInput";
import { addMediaToNode } from "./board/boardEdits";
import { newNode, type CanvasNode, type CanvasProject } from "./board/boardRecords";
import type { ImageRunInput } from "./board/imageRun";
import {
  imageHistoryEntry,
  imageRunInput,
  itemsNotice,
  multiImageEditPrompt,
  OUTPUT_CREATED,
  promptRunStart,
  withAttempts,
  withImageOutputs,
  type ItemOutcome,
  type RunOrigin,
} from "./board/imageRun";
import { videoOutputDraft, wan3ModelsOf, withFollowedTask } from "./board/videoOutput";
import { referencesReaching } from "./board/nodeInputs";
import { runMarks, STOPPED_RUN, useRunningNodes } from "./nodes/runMarks";
import { imageModelChoice, videoModelLookup, videoNodeDefaults } from "./imageModel";

type ProjectUpdate = (project: CanvasProject) => CanvasProject;
type BoardChange = (update: ProjectUpdate) => void;
type ProjectWrite = (projectId: string, update: ProjectUpdate) => void;

export function replaceNode(project: CanvasProject, id: string, change: Partial<CanvasNode>): CanvasProject {
  return { ...project, nodes: project.nodes.map((node) => (node.id === id ? { ...node, ...change } : node)) };
}

export function useNodeRuns(current: () => CanvasProject, change: BoardChange, write: ProjectWrite, selected: readonly string[]) {
  const { notify, settings, tasks, submit, stopTask } = useApp();
  // The tokens live outside the view: a run started before a page change still shows as running when the board
  // is back, and its answer still finds out whether it was stopped.
  const busy = useRunningNodes();

  // ---- media and image runs ----

  const addMedia = async (id: string) => {
    try {
      const picked = await pickMedia({ mode: "multi", multiple: true });
      if (picked.length === 0) return;
      const node = current().nodes.find((entry) => entry.id === id);
      if (!node) return;
      const addition = addMediaToNode(node.references ?? [], picked, wan3ModelsOf(current(), settings.videoAiModel));
      if (addition.added > 0) change((current) => replaceNode(current, id, { references: addition.references }));
      if (addition.notice) notify("info", addition.notice.title, addition.notice.message);
    } catch (failure) {
      notify("error", "无法添加素材", errorText(failure));
    }
  };

  const generateOnce = (input: ImageRunInput, prompt: string, images: ImageRunInput["images"]) =>
    generateCanvasImage({
      references: images,
      prompt,
      size: input.size,
      resolution: input.resolution,
      model: input.model || settings.imageAiModel,
      modelRecordId: input.modelRecordId,
      archivePrompt: input.archivePrompt,
      archiveSource: input.archiveSource,
    });

  // Each run answers why it failed, or null once its result is on the board; group runs wait on that.
  const runImage = async (outputId: string, origin: RunOrigin): Promise<string | null> => {
    if (busy.has(outputId)) {
      notify("info", "图像节点正在运行", "请等待当前并行生成完成后再试。");
      return "图像节点正在运行";
    }
    const node = current().nodes.find((entry) => entry.id === outputId);
    const decision = imageRunInput(current(), outputId, origin, (feature) =>
      imageModelChoice(settings, feature, node?.imageParameters),
    );
    if (!decision.ok) {
      notify("info", "还不能生成", decision.reason);
      return decision.reason;
    }
    const { input } = decision;
    const projectId = current().id;
    const token = runMarks.start(outputId);
    const started = Date.now();
    try {
      const result = await generateOnce(input, input.prompt, input.images);
      // A run the user stopped or restarted meanwhile leaves no trace.
      if (!runMarks.isCurrent(outputId, token)) return STOPPED_RUN.title;
      const entry = imageHistoryEntry("image-" + crypto.randomUUID(), input.title, input, result, new Date().toISOString(), Date.now() - started);
      write(projectId, (current) => withImageOutputs(current, outputId, input, [result.output], [entry]));
      notify("success", "图片已生成", "结果已写入当前节点，可直接预览或下载。");
      return null;
    } catch (failure) {
      if (runMarks.isCurrent(outputId, token)) notify("error", "图片生成失败", errorText(failure));
      return errorText(failure);
    } finally {
      runMarks.finish(outputId, token);
    }
  };

  // The prompt node's items at once into one output node, each with up to three attempts.
  const runItems = async (promptId: string, outputId: string, run: "text" | "edit") => {
    if (busy.has(outputId)) {
      notify("info", "图像正在运行", "请等待当前并行生成完成后再试。");
      return;
    }
    const promptNode = current().nodes.find((entry) => entry.id === promptId);
    const node = current().nodes.find((entry) => entry.id === outputId);
    const decision = imageRunInput(current(), outputId, { from: "prompt", promptId, run: "items", sends: run }, (feature) =>
      imageModelChoice(settings, run === "text" ? "image.generate" : feature, node?.imageParameters),
    );
    if (!decision.ok || !promptNode) {
      notify("info", "还不能生成", decision.ok ? "找不到图像节点。" : decision.reason);
      return;
    }
    const input = decision.input;
    const projectId = current().id;
    const images = run === "edit" ? referencesReaching(current(), promptNode).filter((reference) => reference.kind === "image") : [];
    const items = (promptNode.promptItems ?? []).map((item, index) => ({ item, index })).filter(({ item }) => item.content.trim() !== "");
    const token = runMarks.start(outputId);
    const started = Date.now();
    const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));
    try {
      const settled = await Promise.all(
        items.map(async ({ item, index }) => {
          const text = item.content.trim();
          const sent = images.length > 0 ? multiImageEditPrompt(text, images) : { prompt: text, images: [] };
          try {
            const result = await withAttempts(() => generateOnce(input, sent.prompt, sent.images), wait, () => !runMarks.isCurrent(outputId, token));
            return { index, id: item.id, result };
          } catch (failure) {
            return { index, id: item.id, error: errorText(failure) };
          }
        }),
      );
      if (!runMarks.isCurrent(outputId, token)) return;
      const outcomes: ItemOutcome[] = settled.map(({ index, error }) => (error === undefined ? { index } : { index, error }));
      const successes = settled.filter((entry) => entry.result !== undefined);
      const now = new Date().toISOString();
      const entries = successes.map((entry) =>
        imageHistoryEntry("image-" + crypto.randomUUID(), `提示词 ${entry.index + 1}`, input, entry.result!, now, Date.now() - started),
      );
      const byItem = new Map(settled.map((entry) => [entry.id, entry]));
      write(projectId, (current) => {
        const marked = replaceNode(current, promptId, {
          promptItems: (current.nodes.find((entry) => entry.id === promptId)?.promptItems ?? []).map((item) => {
            const outcome = byItem.get(item.id);
            if (!outcome) return item;
            return outcome.error === undefined ? { ...item, status: "completed" as const, error: undefined } : { ...item, status: "failed" as const, error: outcome.error };
          }),
        });
        return withImageOutputs(marked, outputId, input, successes.map((entry) => entry.result!.output), entries);
      });
      const notice = itemsNotice(outcomes);
      notify(notice.tone, notice.title, notice.message);
    } finally {
      runMarks.finish(outputId, token);
    }
  };

  // The prompt node's "文生图" (its text only) and "图像编辑" (its text with the images that reach it).
  const promptRun = (promptId: string, run: "text" | "edit") => {
    const shown = current();
    const decision = promptRunStart(shown, promptId, run, selected);
    if (!decision) return;
    if (decision.start === "createOutput") {
      const promptNode = shown.nodes.find((entry) => entry.id === promptId)!;
      const output = newNode({
        id: crypto.randomUUID(),
        kind: "result",
        board: "image",
        position: { x: promptNode.position.x + promptNode.width + 80, y: promptNode.position.y },
        createdAt: new Date().toISOString(),
      });
      change((project) => ({
        ...project,
        nodes: [...project.nodes, output],
        links: [...project.links, { id: crypto.randomUUID(), sourceId: promptId, targetId: output.id, side: "left", mode: "wire" }],
      }));
      notify("info", OUTPUT_CREATED.title, OUTPUT_CREATED.message);
      return;
    }
    if (decision.start === "refuse") {
      notify("info", decision.notice.title, decision.notice.message);
      return;
    }
    if (decision.start === "items") void runItems(promptId, decision.outputId, run);
    else void runImage(decision.outputId, { from: "prompt", promptId, run });
  };
  const textToImage = (promptId: string) => promptRun(promptId, "text");
  const editImage = (promptId: string) => promptRun(promptId, "edit");

  // ---- video output nodes ----

  const runVideo = async (id: string): Promise<string | null> => {
    const projectId = current().id;
    const decision = videoOutputDraft(current(), id, videoNodeDefaults(settings), (parameters) => videoModelLookup(settings, parameters));
    if (!decision.ok) {
      notify("info", "还不能生成", decision.reason);
      return decision.reason;
    }
    const token = runMarks.start(id);
    try {
      const wan = isWan3ReferenceModel(decision.draft.parameters.model ?? "");
      const task = await submit(decision.draft, wan ? { prepare: checkWanMedia } : {});
      if (!runMarks.isCurrent(id, token)) {
        // Stopped while the submission ran: the new task is not followed and the node stays as it was.
        await stopTask(task).catch(() => undefined);
        return STOPPED_RUN.title;
      }
      write(projectId, (current) => withFollowedTask(current, id, decision.draft.parameters, task.id));
      return null;
    } catch (failure) {
      // The submission has shown its own failure.
      return errorText(failure);
    } finally {
      runMarks.finish(id, token);
    }
  };

  const stopVideo = (id: string) => {
    const node = current().nodes.find((entry) => entry.id === id);
    const task = node?.taskId ? tasks.find((entry) => entry.id === node.taskId) : undefined;
    if (task && (task.status === "queued" || task.status === "in_progress")) {
      stopTask(task).catch((failure) => notify("error", "停止任务失败", errorText(failure)));
      notify("info", "已停止视频输出节点", "已停止本地跟踪和结果回写；上游视频接口暂不支持撤销已提交的任务。");
      return;
    }
    runMarks.stop(id);
    notify("info", STOPPED_RUN.title, STOPPED_RUN.message);
  };


  return { busy, addMedia, runImage, textToImage, editImage, runVideo, stopVideo };
}
