// The video output node's body: its own generation mode and parameters (the create page's controls, kept in
// the node and folded under one line that reads the choices, so the node stays small on the board), what its
// task shows, and its generate or stop button.

import { Play, Square } from "lucide-react";
import { useContext } from "react";
import { localMediaUrl } from "../../../../bridge/media";
import { useApp } from "../../../../state/AppProvider";
import { isActiveTask } from "../../../../state/taskList";
import { chosenModel, videoPool } from "../../../create/modelChoice";
import { ParameterPanel } from "../../../create/ParameterPanel";
import { MODE_OPTIONS, WAN_MODE_LABEL, protocolOf, ratioChoices, secondsOptions, tierClick, type ParameterChange } from "../../../create/parameters";
import { modelFamily } from "../../../create/videoModels";
import "../../../create/create.css";
import type { CanvasNode } from "../../board/boardRecords";
import { editedNodeParameters, nodeVideoParameters, videoNodeSummary } from "../../board/videoOutput";
import { BoardActionsContext } from "../../boardActions";
import { videoNodeDefaults } from "../../imageModel";
import "./videoOutput.css";

export function VideoOutputControls({ node }: { node: CanvasNode }) {
  const actions = useContext(BoardActionsContext);
  const { settings, notify } = useApp();
  if (!actions) throw new Error("board nodes need BoardActionsContext");
  const pool = videoPool(settings);
  const defaults = videoNodeDefaults(settings);
  const parameters = nodeVideoParameters(node, defaults);
  const chosen = chosenModel(settings, parameters, pool);
  const family = modelFamily(parameters.model, chosen?.entry.protocol ?? protocolOf(pool, parameters.modelRecordId, parameters.model));
  const modes = family === "wan" ? [{ id: "multi", label: WAN_MODE_LABEL, hint: MODE_OPTIONS[0]!.hint }] : MODE_OPTIONS;

  const edit = (change: ParameterChange) => actions.edit(node.id, editedNodeParameters(node, defaults, change, pool));
  const pickTier = (tier: string) => {
    const click = tierClick(parameters, family, tier, pool);
    if (click.kind === "refused") notify("info", click.title, click.message);
    else edit(click.change);
  };

  const labelOf = (options: readonly { value: string; label: string }[], value: string) => options.find((option) => option.value === value)?.label ?? value;
  const choices = [
    chosen?.entry.name ?? parameters.model ?? "",
    labelOf(secondsOptions(family, parameters.model), parameters.seconds),
    parameters.resolution,
    labelOf(ratioChoices(family, parameters.model), parameters.ratio),
  ].filter(Boolean);

  const task = actions.videoTask(node.id);
  const submitting = actions.busy.has(node.id);
  const running = submitting || (task !== undefined && isActiveTask(task));
  return (
    <div className="vl-video-output">
      <div className="vl-video-output__modes" role="group" aria-label="生成方式">
        {modes.map((option) => (
          <button
            key={option.id}
            type="button"
            title={option.hint}
            className={"vl-chip" + (parameters.mode === option.id ? " vl-chip--active" : "")}
            aria-pressed={parameters.mode === option.id}
            onClick={() => edit({ mode: option.id })}
          >
            {option.label}
          </button>
        ))}
      </div>
      <details className="vl-video-output__parameters">
        <summary>
          生成参数 <span className="vl-video-output__choices">{choices.join(" · ")}</span>
        </summary>
        <ParameterPanel
          settings={settings}
          parameters={parameters}
          pool={pool}
          family={family}
          onChange={edit}
          onTier={pickTier}
        />
      </details>
      {node.resultOutput?.kind === "video" ? (
        <video className="vl-board-node__video" src={localMediaUrl(node.resultOutput.path)} controls />
      ) : (
        <p className="vl-board-node__summary">{videoNodeSummary(task, submitting, true)}</p>
      )}
      {running ? (
        <button type="button" className="vl-button" onClick={() => actions.stopVideo(node.id)}>
          <Square size={14} aria-hidden="true" /> 停止
        </button>
      ) : (
        <button type="button" className="vl-button vl-button--primary" onClick={() => actions.runVideo(node.id)}>
          <Play size={14} aria-hidden="true" /> 生成
        </button>
      )}
    </div>
  );
}
