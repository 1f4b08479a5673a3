// The reverse node: its video, the four steps, the three models, the frame stepper and the main button. The
// runs live in ./reverseFlows; this view shows the node's record and starts them.

import type { NodeProps } from "@xyflow/react";
import { Camera, ChevronLeft, ChevronRight, Film, Play, Square, Trash2 } from "lucide-react";
import { useContext, useState, type DragEvent } from "react";
import { pickVideo, videoAt } from "../../../../bridge/files";
import type { MediaReference } from "../../../../bridge/workRecords";
import { localMediaUrl } from "../../../../bridge/media";
import { errorText } from "../../../../lib/errorText";
import { useApp } from "../../../../state/AppProvider";
import { BoardActionsContext, type BoardFlowNode } from "../../boardActions";
import { Frame } from "../../NodeFrame";
import { steppedTime } from "./framePlan";
import { ModelPicker } from "./ModelPicker";
import { patchReverse, reverseStateOf, reverseStatusLine, STEP_LABELS, STEP_ORDER, stepsOf, type ReverseState, type SingleStep } from "./reverseRecords";
import { registerPreview, useActiveRuns } from "./runRegistry";
import { useReverseFlows } from "./useReverseFlows";
import { withVideoReplaced } from "./companions";
import { directVideo, DROP_REFUSAL, droppedVideoPath, reverseVideoSource, SOURCE_LABELS } from "./videoSource";
import { droppedFiles } from "../../../../bridge/shell";
import "./reverse.css";

const MODEL_PICKERS = [
  { feature: "text.reverse.video.speech", label: "台词识别模型", key: "speechModelRecordId" },
  { feature: "text.reverse.video.visual", label: "画面反推模型", key: "visualModelRecordId" },
  { feature: "text.reverse.video.rewrite", label: "统一重写模型", key: "rewriteModelRecordId" },
] as const;

export function ReverseNodeView({ data }: NodeProps<BoardFlowNode>) {
  const { node } = data;
  const { notify } = useApp();
  const actions = useContext(BoardActionsContext)!;
  const flows = useReverseFlows();
  const runs = useActiveRuns();
  const [duration, setDuration] = useState(Number.NaN);
  const state = reverseStateOf(node);
  const steps = stepsOf(state);
  const source = reverseVideoSource(actions.project(), node);
  const own = runs.get(node.id);
  const analysing = state.visualPromptNodeId ? runs.get(state.visualPromptNodeId) : undefined;
  const running = own !== undefined || analysing !== undefined;
  const single: SingleStep | null = own?.kind === "frames" || own?.kind === "transcript" || own?.kind === "rewrite" ? own.kind : null;

  const setState = (change: Partial<ReverseState>) => actions.update((project) => patchReverse(project, node.id, () => change));

  // A new video (picked or dropped) or none starts the node over.
  const replaceVideo = async (next: () => Promise<MediaReference | null | "cancelled">) => {
    if (running) return notify("info", "反推任务正在运行", "请等待当前步骤完成后再替换或移除视频。");
    try {
      const video = await next();
      if (video === "cancelled") return;
      actions.update((project) => withVideoReplaced(project, node.id, video));
    } catch (failure) {
      notify("error", "无法加载视频", errorText(failure));
    }
  };
  const chooseVideo = () => replaceVideo(async () => (await pickVideo()) ?? "cancelled");
  const removeVideo = () => replaceVideo(async () => null);
  const dropVideo = (event: DragEvent<HTMLElement>) => {
    event.preventDefault();
    event.stopPropagation();
    void replaceVideo(async () => {
      const path = droppedVideoPath(await droppedFiles());
      const video = path === null ? null : await videoAt(path);
      if (!video) notify("info", DROP_REFUSAL.title, DROP_REFUSAL.message);
      return video ?? "cancelled";
    });
  };

  const step = (direction: -1 | 1) => {
    const video = document.querySelector<HTMLVideoElement>(`[data-reverse-preview="${node.id}"]`);
    if (video) video.currentTime = steppedTime(video.currentTime, direction, video.duration);
  };

  const mainLabel = running ? "Agent 运行中" : state.status === "completed" ? "再次完整反推" : "开始完整反推";

  return (
    <Frame node={node}>
      <div className="vl-reverse" onDragOver={(event) => event.preventDefault()} onDrop={dropVideo}>
        <div className="vl-reverse__preview">
          {source ? (
            <video
              key={source.reference.path}
              ref={(element) => registerPreview(node.id, element)}
              data-reverse-preview={node.id}
              src={localMediaUrl(source.reference.path)}
              crossOrigin="anonymous"
              preload="auto"
              muted
              controls
              onLoadedMetadata={(event) => setDuration(event.currentTarget.duration)}
              onEmptied={() => setDuration(Number.NaN)}
            />
          ) : (
            <p className="vl-reverse__empty">
              <Film size={16} aria-hidden="true" /> 连接视频素材或选择视频
            </p>
          )}
          {source ? <span className="vl-reverse__source">{SOURCE_LABELS[source.origin]}</span> : null}
        </div>
        <div className="vl-board-node__row">
          <button type="button" className="vl-button" disabled={running} onClick={() => void chooseVideo()}>
            <Film size={14} aria-hidden="true" /> 选择视频
          </button>
          {directVideo(node) ? (
            <button type="button" className="vl-button" disabled={running} onClick={() => void removeVideo()}>
              <Trash2 size={14} aria-hidden="true" /> 移除视频
            </button>
          ) : null}
        </div>
        <ol className="vl-reverse__steps" aria-label="反推步骤">
          {STEP_ORDER.map((name) => (
            <li key={name} className={`vl-reverse__step vl-reverse__step--${steps[name]}`} data-step={name} data-state={steps[name]}>
              {STEP_LABELS[name]}
            </li>
          ))}
        </ol>
        {MODEL_PICKERS.map((picker) => (
          <ModelPicker
            key={picker.key}
            feature={picker.feature}
            label={picker.label}
            value={state[picker.key]}
            disabled={running}
            onChange={(recordId) => setState({ [picker.key]: recordId })}
          />
        ))}
        <div className="vl-board-node__row">
          <button type="button" className="vl-button" disabled={running || !(duration > 0)} onClick={() => step(-1)}>
            <ChevronLeft size={14} aria-hidden="true" /> 上一帧
          </button>
          <button type="button" className="vl-button" disabled={running || !(duration > 0)} onClick={() => step(1)}>
            下一帧 <ChevronRight size={14} aria-hidden="true" />
          </button>
          <button type="button" className="vl-button" disabled={running} onClick={() => void flows.captureNow(node.id)}>
            <Camera size={14} aria-hidden="true" /> 截图当前画面
          </button>
        </div>
        <div className="vl-board-node__row">
          <button type="button" className="vl-button vl-button--primary" disabled={running} onClick={() => void flows.fullRun(node.id)}>
            <Play size={14} aria-hidden="true" /> {mainLabel}
          </button>
          {running ? (
            <button type="button" className="vl-button" onClick={() => flows.stop(node.id, state.visualPromptNodeId)}>
              <Square size={14} aria-hidden="true" /> 停止
            </button>
          ) : null}
        </div>
        <p className="vl-reverse__status" role="status">
          {reverseStatusLine(state, single)}
        </p>
        {state.error ? <p className="vl-reverse__error">{state.error}</p> : null}
      </div>
    </Frame>
  );
}
