// The storyboard node: where its script and pictures come from, its choices, and the run that asks for the
// frames and docks them in a new media node beside it.

import { Handle, Position, type NodeProps } from "@xyflow/react";
import { EdgeEndHandles } from "../../EdgeEndHandles";
import { Clapperboard, Loader2, Square } from "lucide-react";
import { useApp } from "../../../../state/AppProvider";
import { featureRecords } from "../../../../state/settings/pools";
import type { BoardFlowNode } from "../../boardActions";
import { linkedPromptText } from "../../board/nodeInputs";
import { NodeTypeMenu } from "../nodeType/NodeTypeMenu";
import "../specialNodes.css";
import { useBoardAccess } from "../boardAccess";
import { LabelledSelect } from "../LabelledSelect";
import { runMarks, useRunning } from "../runMarks";
import { RunningBadge } from "../../RunningBadge";
import { chooseStoryboard, runStoryboard, STORYBOARD_FEATURE, storyboardModel } from "./runStoryboard";
import { chosenTemplate, linkedImageCount, STORYBOARD_RESOLUTIONS, STORYBOARD_SIZES, STORYBOARD_TOP_HANDLE, storyboardChoices, storyboardSummary } from "./storyboardRun";

const COUNT_OPTIONS = Array.from({ length: 10 }, (_, index) => [String(index + 1), `${index + 1} 张`] as const);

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
      <Handle type="target" position={Position.Top} id={STORYBOARD_TOP_HANDLE} />
      <header className="vl-board-node__title">
        <span>
          <NodeTypeMenu node={node} />
          {node.title}
        </span>
        <RunningBadge nodeId={node.id} running={running} label="分镜生成" />
      </header>
      <div className="vl-board-node__body nodrag nowheel">
        <p className="vl-board-node__summary">{running ? `正在并行生成 ${choices.count} 张` : storyboardSummary(choices)}</p>
        <ul className="vl-special-sources">
          <li className={hasText ? "vl-special-sources--ok" : undefined}>{hasText ? "文案已接入" : "左侧接入提示词"}</li>
          <li className={images > 0 ? "vl-special-sources--ok" : undefined}>{images > 0 ? `${images} 张素材已接入` : "上方接入图片素材"}</li>
        </ul>
        <LabelledSelect label="数量" value={String(choices.count)} options={COUNT_OPTIONS} onChange={(value) => choose({ count: Number(value) })} />
        <LabelledSelect label="画幅" value={choices.size} options={STORYBOARD_SIZES} onChange={(size) => choose({ size })} />
        <LabelledSelect
          label="分镜模板"
          value={chosenTemplate(templates, shownTemplate, "")?.id ?? ""}
          options={templates.map((template) => [template.id, template.name] as const)}
          onChange={(templateId) => choose({ templateId })}
        />
        <LabelledSelect label="输出分辨率" value={choices.resolution} options={STORYBOARD_RESOLUTIONS} onChange={(resolution) => choose({ resolution })} />
        <LabelledSelect
          label="生成模型"
          value={shownModel}
          options={models.map((record) => [record.id, record.name] as const)}
          disabled={running}
          onChange={(modelRecordId) => choose({ modelRecordId })}
        />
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
      <EdgeEndHandles />
    </div>
  );
}
