// The large view of one image work: the image, its prompt with a copy button, the rows of what made it, and
// the actions of its card.

import { Copy } from "lucide-react";
import { localMediaUrl } from "../../bridge/media";
import type { ImageWork } from "../../bridge/workRecords";
import { ModalFrame } from "../../ui/ModalFrame";
import { COST_NOT_PROVIDED, costText, previewRows } from "./libraryView";

export interface WorkPreviewDialogProps {
  work: ImageWork;
  modelName: string;
  downloading: boolean;
  onCopyPrompt(): void;
  onReveal(): void;
  onDownload(): void;
  onReuse(): void;
  onClose(): void;
}

export function WorkPreviewDialog(props: WorkPreviewDialogProps) {
  const { work } = props;
  return (
    <ModalFrame label={work.title} closeLabel="关闭" onClose={props.onClose} className="vl-modal--wide vl-work-preview">
      <div className="vl-work-preview__layout">
        <img className="vl-work-preview__image" src={localMediaUrl(work.output.path)} alt={work.title} />
        <div className="vl-work-preview__facts">
          <h2 className="vl-modal__title">{work.title}</h2>
          <div className="vl-work-preview__prompt">
            <p>{work.prompt || "未记录提示词"}</p>
            <button type="button" className="vl-button vl-button--quiet" aria-label="复制提示词" title="复制提示词" onClick={props.onCopyPrompt}>
              <Copy size={14} aria-hidden="true" />
            </button>
          </div>
          <dl className="vl-work-preview__rows">
            {previewRows(work, props.modelName).map(([label, value]) => (
              <div key={label}>
                <dt>{label}</dt>
                <dd>{value}</dd>
              </div>
            ))}
          </dl>
          {costText(work) === COST_NOT_PROVIDED ? <p className="vl-work-preview__note">服务未提供可核实的实际费用。</p> : null}
          <div className="vl-modal__actions">
            <button type="button" className="vl-button" onClick={props.onClose}>
              关闭
            </button>
            <button type="button" className="vl-button" onClick={props.onReveal}>
              打开位置
            </button>
            <button type="button" className="vl-button" disabled={props.downloading} onClick={props.onDownload}>
              下载
            </button>
            <button type="button" className="vl-button vl-button--primary" onClick={props.onReuse}>
              复用参数
            </button>
          </div>
        </div>
      </div>
    </ModalFrame>
  );
}
