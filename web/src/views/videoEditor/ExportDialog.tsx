// The export dialog: where the film goes, and the progress with its stop button while an export runs.

import { stopTimelineExport } from "../../bridge/commands/timelineExport";
import { exportProgressText } from "./exportFilm";

export interface ExportDialogProps {
  // 0..1 while an export runs, else null.
  progress: number | null;
  toCanvas: boolean;
  toLocal: boolean;
  onSwitch(name: "toCanvas" | "toLocal", on: boolean): void;
  onCancel(): void;
  onStart(): void;
}

export function ExportDialog({ progress, toCanvas, toLocal, onSwitch, onCancel, onStart }: ExportDialogProps) {
  return (
    <div className="vl-editor-dialog" role="dialog" aria-label="导出剪辑成片">
      <div className="vl-editor-dialog__body">
        <h2>导出剪辑成片</h2>
        <p className="vl-editor__hint">MP4 · H.264 · AAC</p>
        <label className="vl-editor__check">
          <input type="checkbox" checked={toCanvas} disabled={progress !== null} onChange={(event) => onSwitch("toCanvas", event.target.checked)} />
          保存到画布
        </label>
        <label className="vl-editor__check">
          <input type="checkbox" checked={toLocal} disabled={progress !== null} onChange={(event) => onSwitch("toLocal", event.target.checked)} />
          另存到本地
        </label>
        {progress !== null && (
          <div className="vl-editor-export" data-testid="export-progress">
            <strong>正在导出成片</strong>
            <progress max={1} value={progress} />
            <span>{exportProgressText(progress)}</span>
          </div>
        )}
        <footer>
          {progress !== null ? (
            <button type="button" onClick={() => void stopTimelineExport()}>停止导出</button>
          ) : (
            <>
              <button type="button" onClick={onCancel}>取消</button>
              <button type="button" className="vl-button--primary" onClick={onStart}>导出成片</button>
            </>
          )}
        </footer>
      </div>
    </div>
  );
}
