// "画布与帧率": size with presets and the ratio lock, frame rate and fit mode, applied in one change.

import { useState } from "react";
import { useApp } from "../../state/AppProvider";
import {
  applyCanvasSettings,
  canvasSettingsError,
  canvasUpdatedText,
  FRAME_RATE_CHOICES,
  fittingSize,
  lockedSide,
  NO_SIZED_VIDEO,
  RATIO_PRESETS,
  ratioOf,
} from "./canvasSettings";
import type { FitMode, VideoEditProject } from "./editorProject";

interface Props {
  project: VideoEditProject;
  selectedClipId: string | null;
  previewClipId: string | null;
  playhead: number;
  onClose: () => void;
  onApply: (project: VideoEditProject, playhead: number) => void;
}

export function CanvasSettingsDialog({ project, selectedClipId, previewClipId, playhead, onClose, onApply }: Props) {
  const { notify } = useApp();
  const [width, setWidth] = useState(project.width);
  const [height, setHeight] = useState(project.height);
  const [frameRate, setFrameRate] = useState(project.frameRate);
  const [fitMode, setFitMode] = useState<FitMode>(project.fitMode);
  const [ratio, setRatio] = useState<[number, number]>(ratioOf(project.width, project.height));
  const [locked, setLocked] = useState(true);
  const [error, setError] = useState<string | null>(null);

  const setSide = (side: "width" | "height", value: number) => {
    if (side === "width") setWidth(value);
    else setHeight(value);
    if (locked && Number.isFinite(value) && value > 0) {
      const other = lockedSide(value, ratio, side);
      if (side === "width") setHeight(other);
      else setWidth(other);
    } else {
      setRatio(ratioOf(side === "width" ? value : width, side === "height" ? value : height));
    }
  };

  const apply = () => {
    const settings = { width, height, frameRate, fitMode };
    const problem = canvasSettingsError(settings, ratio);
    if (problem) return setError(problem);
    const applied = applyCanvasSettings(project, settings, playhead);
    onApply(applied.project, applied.playhead);
    notify("success", "剪辑画布已更新", canvasUpdatedText(applied.project));
  };

  return (
    <div className="vl-editor-dialog" role="dialog" aria-label="画布与帧率">
      <div className="vl-editor-dialog__body">
        <h2>画布与帧率</h2>
        <p className="vl-editor__hint">常用画幅比例</p>
        <div className="vl-editor__presets">
          {RATIO_PRESETS.map((preset) => (
            <button key={preset.label} type="button" onClick={() => {
              setWidth(preset.width);
              setHeight(preset.height);
              setRatio(preset.ratio);
            }}>
              {preset.ratio.join(":")} {preset.label}
            </button>
          ))}
        </div>
        <div className="vl-editor__row">
          <label>宽<input type="number" aria-label="宽度" value={width} onChange={(e) => setSide("width", Number(e.target.value))} /></label>
          <label>高<input type="number" aria-label="高度" value={height} onChange={(e) => setSide("height", Number(e.target.value))} /></label>
          <label>比例
            <input type="number" aria-label="比例宽" value={ratio[0]} onChange={(e) => setRatio([Number(e.target.value), ratio[1]])} />:
            <input type="number" aria-label="比例高" value={ratio[1]} onChange={(e) => setRatio([ratio[0], Number(e.target.value)])} />
          </label>
        </div>
        <label className="vl-editor__check">
          <input type="checkbox" checked={locked} onChange={(e) => setLocked(e.target.checked)} />
          修改宽高时锁定当前比例
        </label>
        <button type="button" onClick={() => {
          const size = fittingSize(project, selectedClipId, previewClipId);
          if (!size) return setError(NO_SIZED_VIDEO);
          setWidth(size.width);
          setHeight(size.height);
          setRatio(ratioOf(size.width, size.height));
        }}>适配选中素材</button>
        <div className="vl-editor__row">
          {FRAME_RATE_CHOICES.map((fps) => (
            <button key={fps} type="button" aria-pressed={frameRate === fps} onClick={() => setFrameRate(fps)}>{fps} fps</button>
          ))}
          <input type="number" aria-label="帧率" value={frameRate} onChange={(e) => setFrameRate(Number(e.target.value))} />
        </div>
        <p className="vl-editor__hint">也可直接输入 1–120 fps</p>
        <div className="vl-editor__row">
          <label className="vl-editor__check">
            <input type="radio" checked={fitMode === "contain"} onChange={() => setFitMode("contain")} />完整显示
          </label>
          <label className="vl-editor__check">
            <input type="radio" checked={fitMode === "cover"} onChange={() => setFitMode("cover")} />裁切填满
          </label>
        </div>
        {error && <p className="vl-editor__error" role="alert">{error}</p>}
        <footer>
          <button type="button" onClick={onClose}>取消</button>
          <button type="button" className="vl-button--primary" onClick={apply}>应用</button>
        </footer>
      </div>
    </div>
  );
}
