// "调整扩图范围": the frame the picture is expanded into, dragged around the picture or by a corner, with the
// output size it will have and the resolution and model it runs with.

import { useRef, useState, type PointerEvent } from "react";
import { localMediaUrl } from "../../../../bridge/media";
import type { AiModelRecord } from "../../../../bridge/settingsRecords";
import type { ImageExpansionOptions, MediaReference } from "../../../../bridge/workRecords";
import { ModalFrame } from "../../../../ui/ModalFrame";
import { dragFrame, expansionOptions, FRAME_RATIOS, initialFrame, longestSideFor, outputSize, type Frame, type FrameRatio, type Grip, type Size } from "./processingRules";
import { LabelledSelect } from "../LabelledSelect";

export interface ExpansionChoice {
  frame: Frame;
  options: ImageExpansionOptions & { naturalWidth: number; naturalHeight: number };
  resolution: string;
  modelRecordId?: string;
}

interface ExpansionDialogProps {
  reference: MediaReference;
  resolution: string;
  resolutions: (modelRecordId: string | undefined) => string[];
  // Offered in the user's own channel only.
  models?: AiModelRecord[];
  onConfirm(choice: ExpansionChoice): void;
  onCancel(): void;
}

const STAGE = { width: 520, height: 360 };
const GRIPS: Grip[] = ["top-left", "top-right", "bottom-left", "bottom-right"];

export function ExpansionDialog({ reference, resolution: startResolution, resolutions, models, onConfirm, onCancel }: ExpansionDialogProps) {
  const [image, setImage] = useState<Size | null>(null);
  const [ratio, setRatio] = useState<FrameRatio>("1:1");
  const [frame, setFrame] = useState<Frame | null>(null);
  const [modelRecordId, setModelRecordId] = useState<string | undefined>(models?.[0]?.id);
  const offered = resolutions(modelRecordId);
  const [picked, setPicked] = useState(startResolution);
  const resolution = offered.includes(picked) ? picked : offered[offered.length - 1]!;
  const drag = useRef<{ grip: Grip; x: number; y: number; start: Frame; scale: number } | null>(null);

  const scale = frame ? Math.min((STAGE.width - 40) / frame.width, (STAGE.height - 40) / frame.height) : 1;
  const pickRatio = (next: FrameRatio) => {
    setRatio(next);
    if (image) setFrame(initialFrame(image, next));
  };

  const begin = (grip: Grip, event: PointerEvent<HTMLElement>) => {
    if (!frame) return;
    event.stopPropagation();
    event.currentTarget.setPointerCapture(event.pointerId);
    drag.current = { grip, x: event.clientX, y: event.clientY, start: frame, scale };
  };
  const move = (event: PointerEvent<HTMLElement>) => {
    const held = drag.current;
    if (!held || !image) return;
    setFrame(dragFrame(held.start, image, ratio, held.grip, (event.clientX - held.x) / held.scale, (event.clientY - held.y) / held.scale));
  };
  const end = () => (drag.current = null);

  const output = frame ? outputSize(frame, longestSideFor(resolution)) : null;
  const frameBox = frame ? { left: (STAGE.width - frame.width * scale) / 2, top: (STAGE.height - frame.height * scale) / 2 } : { left: 0, top: 0 };

  return (
    <ModalFrame label="调整扩图范围" closeLabel="取消" onClose={onCancel} className="vl-special-expand">
      <h2>调整扩图范围</h2>
      <div className="vl-board-node__row" role="group" aria-label="扩图比例">
        {FRAME_RATIOS.map(([value, label]) => (
          <button key={value} type="button" className={"vl-chip" + (ratio === value ? " vl-chip--active" : "")} aria-pressed={ratio === value} onClick={() => pickRatio(value)}>
            {label}
          </button>
        ))}
      </div>
      <div className="vl-special-expand__stage" style={STAGE} onPointerMove={move} onPointerUp={end} onPointerCancel={end}>
        {frame && image ? (
          <div
            className="vl-special-expand__frame"
            data-testid="expansion-frame"
            style={{ left: frameBox.left, top: frameBox.top, width: frame.width * scale, height: frame.height * scale }}
            onPointerDown={(event) => begin("move", event)}
          >
            <img
              src={localMediaUrl(reference.path)}
              alt={reference.name}
              draggable={false}
              style={{ left: -frame.x * scale, top: -frame.y * scale, width: image.width * scale, height: image.height * scale }}
            />
            {GRIPS.map((grip) => (
              <span key={grip} className={"vl-special-expand__grip vl-special-expand__grip--" + grip} onPointerDown={(event) => begin(grip, event)} />
            ))}
          </div>
        ) : (
          <img
            className="vl-special-expand__loading"
            src={localMediaUrl(reference.path)}
            alt={reference.name}
            onLoad={(event) => {
              const size = { width: event.currentTarget.naturalWidth, height: event.currentTarget.naturalHeight };
              setImage(size);
              setFrame(initialFrame(size, ratio));
            }}
          />
        )}
      </div>
      <footer className="vl-special-expand__footer">
        <span>{output ? `输出画布 ${output.width} × ${output.height} · ${resolution.toUpperCase()}` : "正在读取图片…"}</span>
        <LabelledSelect label="最大输出画质" value={resolution} options={offered.map((value) => [value, value.toUpperCase()] as const)} onChange={setPicked} />
        {models ? (
          models.length > 0 ? (
            <LabelledSelect label="扩图模型" value={modelRecordId ?? ""} options={models.map((record) => [record.id, record.name] as const)} onChange={setModelRecordId} />
          ) : (
            <span>请先在设置中配置模型池</span>
          )
        ) : null}
        <button type="button" className="vl-button" onClick={onCancel}>
          取消
        </button>
        <button
          type="button"
          className="vl-button vl-button--primary"
          disabled={!frame || !image}
          onClick={() => frame && image && onConfirm({ frame, resolution, modelRecordId, options: { ...expansionOptions(frame), naturalWidth: image.width, naturalHeight: image.height } })}
        >
          开始扩图
        </button>
      </footer>
    </ModalFrame>
  );
}
