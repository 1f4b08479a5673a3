// The storyboard node: where its script and pictures come from, its choices, and the run that asks for the
// frames and docks them in a new media node beside it.

import { Handle, Position, type NodeProps } from "@xyflow/react";
import { Clapperboard, Loader2, Square } from "lucide-react";
import { generateStoryboardImages } from "../../../../bridge/commands/images";
import { errorText } from "../../../../lib/errorText";
import { useApp } from "../../../../state/AppProvider";
import { featureBinding, featureRecords } from "../../../../state/settings/pools";
import type { BoardFlowNode } from "../../BoardNodes";
import { linkedPromptText } from "../../board/nodeInputs";
import "../specialNodes.css";
import { replaceNodeIn, useBoardAccess } from "../boardAccess";
import { runMarks, useRunning } from "../runMarks";
import {
  chosenTemplate,
  doneNotice,
  linkedImageCount,
  planStoryboard,
  STORYBOARD_RESOLUTIONS,
  STORYBOARD_SIZES,
  storyboardChoices,
  storyboardSummary,
  withStoryboardFrames,
} from "./storyboardRun";

const FEATURE = "image.storyboard";

export function StoryboardNodeView({ data }: NodeProps<BoardFlowNode>) {
  const { node } = data;
  const { settings, notify } = useApp();
  const board = useBoardAccess();
  const running = useRunning(node.id);
  const choices = storyboardChoices(node);
  const project = board.project();
  const hasText = linkedPromptText(project, node) !== "";
  const images = linkedImageCount(project, node);
  const templates = settings.storyboardPromptTemplates;
  const shownTemplate = choices.templateId ?? settings.defaultStoryboardPromptTemplateId;
  const models = featureRecords(settings, FEATURE);
  const lookup = (recordId: string | undefined) => {
    const binding = featureBinding(settings, FEATURE, recordId);
    return binding ? { recordId: binding.recordId, modelId: binding.modelId, hasKey: binding.keyConfigured } : null;
  };
  const shownModel = lookup(choices.modelRecordId)?.recordId ?? "";

  const choose = (change: Record<string, unknown>) =>
    board.change((current) => replaceNodeIn(current, node.id, (entry) => ({ ...entry, storyboard: { ...(entry.storyboard ?? {}), ...change } })));

  const generate = async () => {
    if (runMarks.isRunning(node.id)) {
      notify("info", "分镜图正在生成", "当前分镜任务仍在后台运行，请稍候。");
      return;
    }
    const current = board.project();
    const self = current.nodes.find((entry) => entry.id === node.id);
    if (!self) return;
    const decision = planStoryboard(current, self, { list: templates, defaultId: settings.defaultStoryboardPromptTemplateId }, lookup);
    if (!decision.ok) {
      notify("info", decision.notice.title, decision.notice.message);
      return;
    }
    const { plan } = decision;
    const token = runMarks.start(node.id);
    if (plan.choices.modelRecordId !== plan.model.recordId) choose({ modelRecordId: plan.model.recordId });
    notify("info", "分镜图已转入后台", `正在并行生成 ${plan.choices.count} 张分镜图；切换页面不会打断任务。`);
    try {
      const result = await generateStoryboardImages({
        references: plan.images,
        prompt: plan.script,
        count: plan.choices.count,
        size: plan.choices.size,
        resolution: plan.choices.resolution,
        model: plan.model.modelId,
        modelRecordId: plan.model.recordId,
      });
      // A stopped run leaves no trace.
      if (!runMarks.isCurrent(node.id, token)) return;
      let created: string | null = null;
      board.change((latest) => {
        const placed = withStoryboardFrames(latest, node.id, result.images, { node: crypto.randomUUID(), link: crypto.randomUUID(), now: new Date().toISOString() });
        created = placed.created;
        return placed.project;
      });
      if (created) board.select(created);
      const notice = doneNotice(result.images.length, result.failures.length);
      notify(notice.tone, notice.title, notice.message);
    } catch (failure) {
      if (runMarks.isCurrent(node.id, token)) notify("error", "分镜图生成失败", errorText(failure));
    } finally {
      runMarks.finish(node.id, token);
    }
  };

  return (
    <div className={"vl-board-node" + (running ? " vl-board-node--busy" : "")} data-node-id={node.id} data-node-kind="storyboard">
      <Handle type="target" position={Position.Left} />
      <Handle type="target" position={Position.Top} id="top" />
      <header className="vl-board-node__title">
        <span>{node.title}</span>
        {running ? <span className="vl-board-node__badge">分镜生成</span> : null}
      </header>
      <div className="vl-board-node__body nodrag nowheel">
        <p className="vl-board-node__summary">{running ? `正在并行生成 ${choices.count} 张` : storyboardSummary(choices)}</p>
        <ul className="vl-special-sources">
          <li className={hasText ? "vl-special-sources--ok" : undefined}>{hasText ? "文案已接入" : "左侧接入提示词"}</li>
          <li className={images > 0 ? "vl-special-sources--ok" : undefined}>{images > 0 ? `${images} 张素材已接入` : "上方接入图片素材"}</li>
        </ul>
        <label className="vl-special-field">
          <span>数量</span>
          <select value={choices.count} onChange={(event) => choose({ count: Number(event.target.value) })}>
            {Array.from({ length: 10 }, (_, index) => index + 1).map((count) => (
              <option key={count} value={count}>
                {count} 张
              </option>
            ))}
          </select>
        </label>
        <label className="vl-special-field">
          <span>画幅</span>
          <select value={choices.size} onChange={(event) => choose({ size: event.target.value })}>
            {STORYBOARD_SIZES.map((size) => (
              <option key={size} value={size}>
                {size}
              </option>
            ))}
          </select>
        </label>
        <label className="vl-special-field">
          <span>分镜模板</span>
          <select value={chosenTemplate(templates, shownTemplate, "")?.id ?? ""} onChange={(event) => choose({ templateId: event.target.value })}>
            {templates.map((template) => (
              <option key={template.id} value={template.id}>
                {template.name}
              </option>
            ))}
          </select>
        </label>
        <label className="vl-special-field">
          <span>输出分辨率</span>
          <select value={choices.resolution} onChange={(event) => choose({ resolution: event.target.value })}>
            {STORYBOARD_RESOLUTIONS.map(([value, label]) => (
              <option key={value} value={value}>
                {label}
              </option>
            ))}
          </select>
        </label>
        <label className="vl-special-field">
          <span>生成模型</span>
          <select value={shownModel} disabled={running} onChange={(event) => choose({ modelRecordId: event.target.value })}>
            {models.map((record) => (
              <option key={record.id} value={record.id}>
                {record.name}
              </option>
            ))}
          </select>
        </label>
        {running ? (
          <div className="vl-board-node__row">
            <button type="button" className="vl-button vl-button--primary" disabled>
              <Loader2 size={14} className="vl-spin" aria-hidden="true" /> 正在生成 {choices.count} 张
            </button>
            <button type="button" className="vl-button" onClick={() => runMarks.stop(node.id)}>
              <Square size={14} aria-hidden="true" /> 停止
            </button>
          </div>
        ) : (
          <button type="button" className="vl-button vl-button--primary" onClick={() => void generate()}>
            <Clapperboard size={14} aria-hidden="true" /> 一键分镜
          </button>
        )}
      </div>
      <Handle type="source" position={Position.Right} />
    </div>
  );
}
