// The one-click detail page on the image board: its product photos, choices and status, and the run that asks
// the agent for prompts and generates every picture at once.

import { Handle, Position, type NodeProps } from "@xyflow/react";
import { EdgeEndHandles } from "../../EdgeEndHandles";
import { ImagePlus, Play, Square } from "lucide-react";
import { generateCanvasImage, runDetailPageAgent } from "../../../../bridge/commands/images";
import { localMediaUrl } from "../../../../bridge/media";
import { errorText } from "../../../../lib/errorText";
import { useApp } from "../../../../state/AppProvider";
import { featureBinding, featureRecords } from "../../../../state/settings/pools";
import type { BoardFlowNode } from "../../boardActions";
import type { CanvasProject } from "../../board/boardRecords";
import { withAttempts, type ImageRunInput } from "../../board/imageRun";
import { NodeTypeMenu } from "../nodeType/NodeTypeMenu";
import "../specialNodes.css";
import { repeatableIds, replaceNodeIn, useAddMedia, useBoardAccess } from "../boardAccess";
import { LabelledSelect } from "../LabelledSelect";
import { runMarks, useRunning } from "../runMarks";
import { RunningBadge } from "../../RunningBadge";
import {
  allFailedMessage,
  detailPageState,
  detailStatusLine,
  doneNotice,
  planDetailPage,
  productImages,
  withDetailPrompts,
  withDetailResults,
  type DetailPageState,
  type FoundModel,
  type PromptOutcome,
} from "./detailPageRun";
import { buildDetailPagePrompts, DETAIL_SKILL, detailImageCount, parseDetailPagePrompts, pickDetailPageReferences } from "./detailPrompts";

const COUNTS: [string, string][] = [["default", "默认（按 AI 分析）"], ["9", "9 张"], ["12", "12 张"], ["15", "15 张"], ["18", "18 张"], ["20", "20 张"]];
const SIZES = ["1:1", "2:3", "3:2", "3:4", "4:3", "9:16", "16:9"];
const RESOLUTIONS: [string, string][] = [["1k", "1K"], ["2k", "2K"], ["4k", "4K"]];
const MAX_PRODUCT_INFO = 8000;

const found = (binding: ReturnType<typeof featureBinding>): FoundModel | null =>
  binding ? { recordId: binding.recordId, modelId: binding.modelId, protocol: binding.protocol, hasKey: binding.keyConfigured } : null;

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export function DetailPageNodeView({ data }: NodeProps<BoardFlowNode>) {
  const { node } = data;
  const { settings, notify } = useApp();
  const board = useBoardAccess();
  const addMedia = useAddMedia();
  const running = useRunning(node.id);
  const state = detailPageState(node);
  const images = productImages(board.project(), node);
  const chosenCount = state.imageCount === "default" ? null : detailImageCount(state.imageCount, images.length, 0);
  const models = featureRecords(settings, "image.generate");
  const shownModel = featureBinding(settings, "image.generate", state.modelRecordId)?.recordId ?? "";

  const patch = (change: Partial<DetailPageState>) => (project: CanvasProject) =>
    replaceNodeIn(project, node.id, (entry) => ({ ...entry, detailPage: { ...detailPageState(entry), ...change } }));
  // The user's choices are edits; a run's progress and answers reach the project it started on.
  const write = (change: Partial<DetailPageState>) => board.change(patch(change));

  const run = async () => {
    if (runMarks.isRunning(node.id)) return;
    const project = board.project();
    const self = project.nodes.find((entry) => entry.id === node.id);
    if (!self) return;
    const own = detailPageState(self);
    const decision = planDetailPage(
      settings.providerMode,
      project,
      self,
      found(featureBinding(settings, "image.generate", own.modelRecordId)),
      found(featureBinding(settings, "text.reverse.image")),
    );
    if (!decision.ok) {
      notify("info", decision.notice.title, decision.notice.message);
      return;
    }
    const { images: photos, imageModel, analysisModel } = decision.plan;
    const token = runMarks.start(node.id);
    const live = () => runMarks.isCurrent(node.id, token);
    const target = board.run;
    const report = (change: Partial<DetailPageState>) => target.write(patch(change));
    report({ status: "searching", error: "", modelRecordId: imageModel.recordId });
    try {
      const answer = await runDetailPageAgent({
        images: photos,
        productInfo: own.productInfo ?? "",
        skillPrompt: settings.detailPagePromptTemplate.trim() || DETAIL_SKILL,
        modelRecordId: analysisModel.recordId,
      });
      if (!live()) return;
      const searchAnswer = typeof answer.searchAnswer === "string" ? answer.searchAnswer : "";
      const searchQueries = Array.isArray(answer.searchQueries) ? answer.searchQueries.filter((query): query is string => typeof query === "string") : [];
      const parsed = parseDetailPagePrompts(typeof answer.content === "string" ? answer.content : "");
      const prompts = buildDetailPagePrompts(parsed, detailImageCount(own.imageCount, photos.length, parsed.length));
      report({ status: "generating", searchAnswer, searchQueries });
      const now = new Date().toISOString();
      let promptId = "";
      const promptIds = repeatableIds();
      target.write((latest) => {
        const id = promptIds();
        const placed = withDetailPrompts(latest, node.id, prompts, { node: id(), link: id(), item: id, now });
        promptId = placed.promptId ?? "";
        return placed.project;
      });
      const input: ImageRunInput = {
        title: "详情页图片",
        prompt: "",
        archivePrompt: "",
        archiveSource: "canvas",
        images: [],
        protocol: imageModel.protocol,
        model: imageModel.modelId,
        modelRecordId: imageModel.recordId,
        size: own.size || "3:4",
        resolution: own.resolution || "2k",
      };
      const started = Date.now();
      const outcomes: PromptOutcome[] = await Promise.all(
        prompts.map(async (prompt, index) => {
          try {
            const result = await withAttempts(
              () =>
                generateCanvasImage({
                  references: pickDetailPageReferences(prompt, photos, index),
                  prompt,
                  size: input.size,
                  resolution: input.resolution,
                  model: input.model,
                  modelRecordId: input.modelRecordId,
                  archivePrompt: prompt,
                  archiveSource: "canvas",
                }),
              wait,
              () => !live(),
            );
            return { index, prompt, result };
          } catch (failure) {
            return { index, prompt, error: errorText(failure) };
          }
        }),
      );
      if (!live()) return;
      if (!outcomes.some((outcome) => outcome.result)) throw new Error(allFailedMessage(outcomes));
      const failures = outcomes.filter((outcome) => outcome.error !== undefined);
      const resultIds = repeatableIds();
      const finished = new Date().toISOString();
      const elapsedMs = Date.now() - started;
      target.write((latest) => {
        const id = resultIds();
        return withDetailResults(latest, { detail: node.id, prompt: promptId, output: id(), link: id(), entry: () => "image-" + id(), now: finished }, input, outcomes, elapsedMs);
      });
      report({ status: "completed", error: failures.length > 0 ? `${failures.length} 张生成失败：${failures[0]!.error}` : "" });
      const notice = doneNotice(outcomes);
      notify(notice.tone, notice.title, notice.message);
    } catch (failure) {
      if (!live()) return;
      report({ status: "failed", error: errorText(failure) });
      notify("error", "详情页生成失败", errorText(failure));
    } finally {
      runMarks.finish(node.id, token);
    }
  };

  return (
    <div className={"vl-board-node vl-special-detail" + (running ? " vl-board-node--busy" : "")} data-node-id={node.id} data-node-kind="detailPage">
      <Handle type="target" position={Position.Left} />
      <header className="vl-board-node__title">
        <span>
          <NodeTypeMenu node={node} />
          {node.title}
        </span>
        <RunningBadge nodeId={node.id} running={running} label="生成中" />
      </header>
      <div className="vl-board-node__body nodrag nowheel">
        {images.length > 0 ? (
          <div className="vl-board-node__thumbs vl-special-carousel">
            {images.map((image) => (
              <img key={image.id} src={localMediaUrl(image.path)} alt={image.name} />
            ))}
          </div>
        ) : null}
        <button type="button" className="vl-button" disabled={running} onClick={() => addMedia(node.id)}>
          <ImagePlus size={14} aria-hidden="true" /> 添加产品图
        </button>
        <label className="vl-special-field vl-special-field--block">
          <span>产品信息（可选）</span>
          <textarea
            value={state.productInfo}
            maxLength={MAX_PRODUCT_INFO}
            placeholder="不填写时由模型根据产品图分析"
            disabled={running}
            onChange={(event) => write({ productInfo: event.target.value })}
          />
        </label>
        <LabelledSelect
          label="图片数量"
          value={String(state.imageCount)}
          options={COUNTS}
          disabled={running}
          onChange={(value) => write({ imageCount: value === "default" ? "default" : Number(value) })}
        />
        <LabelledSelect label="画幅" value={state.size} options={SIZES} disabled={running} onChange={(size) => write({ size })} />
        <LabelledSelect label="画质" value={state.resolution} options={RESOLUTIONS} disabled={running} onChange={(resolution) => write({ resolution })} />
        <LabelledSelect
          label="模型选择"
          value={shownModel}
          options={models.map((record) => [record.id, record.name] as const)}
          disabled={running}
          onChange={(modelRecordId) => write({ modelRecordId })}
        />
        <p className={"vl-board-node__summary" + (state.status === "failed" && !running ? " vl-special-error" : "")}>
          {detailStatusLine(state, running, images.length, chosenCount)}
        </p>
        {running ? (
          <button type="button" className="vl-button" onClick={() => runMarks.stop(node.id)}>
            <Square size={14} aria-hidden="true" /> 停止
          </button>
        ) : (
          <button type="button" className="vl-button vl-button--primary" title="联网检索并生成详情页图片" onClick={() => void run()}>
            <Play size={14} aria-hidden="true" /> 运行
          </button>
        )}
      </div>
      <Handle type="source" position={Position.Right} />
      <EdgeEndHandles />
    </div>
  );
}
