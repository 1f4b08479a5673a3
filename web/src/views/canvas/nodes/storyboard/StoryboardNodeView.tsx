// The storyboard node: where its script and pictures come from, its choices, and the run that asks for the
// frames and docks them in a new media node beside it.

import { Handle, Position, type NodeProps } from "@xyflow/react";
import { Clapperboard, Loader2, Square } from "lucide-react";
import { useApp } from "../../../../state/AppProvider";
import { featureRecords } from "../../../../state/settings/pools";
import type { BoardFlowNode } from "../../BoardNodes";
import { linkedPromptText } from "../../board/nodeInputs";
import "../specialNodes.css";
import { useBoardAccess } from "../boardAccess";
import { runMarks, useRunning } from "../runMarks";
import { RunningBadge } from "../../RunningBadge";
import { chooseStoryboard, runStoryboard, STORYBOARD_FEATURE, storyboardModel } from "./runStoryboard";
import { chosenTemplate, linkedImageCount, STORYBOARD_RESOLUTIONS, STORYBOARD_SIZES, storyboardChoices, storyboardSummary } from "./storyboardRun";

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
  const models = featureRecords(settings, STORYBOARD_FEATURE);
  const shownModel = storyboardModel(settings, choices.modelRecordId)?.recordId ?? "";

  const choose = (change: Record<string, unknown>) => chooseStoryboard(board, node.id, change);

  const generate = () => void runStoryboard(node.id, { board, settings, notify });

  return (
    <div className={"vl-board-node" + (running ? " vl-board-node--busy" : "")} data-node-id={node.id} data-node-kind="storyboard">
      <Handle type="target" position={Position.Left} />
      <Handle type="target" position={Position.Top} id="top" />
      <header className="vl-board-node__title">
        <span>{node.title}</span>
        <RunningBadge nodeId={node.id} running={running} label="分镜生成" />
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
          <button type="button" className="vl-button vl-button--primary" onClick={generate}>
            <Clapperboard size={14} aria-hidden="true" /> 一键分镜
          </button>
        )}
      </div>
      <Handle type="source" position={Position.Right} />
    </div>
  );
}
