// Deleting a work: the record only, or the record with the files on this computer. The works library uses the
// same dialog with its own media label, a busy state and an error line.

import { DangerHeading } from "../../ui/ConfirmDialog";
import { ModalFrame } from "../../ui/ModalFrame";

export interface DeleteWorkDialogProps {
  title: string;
  mediaLabel: string;
  // What the choice means for this kind of work.
  text?: string;
  busy?: boolean;
  error?: string;
  onChoose(deleteFiles: boolean): void;
  onClose(): void;
}

export function DeleteWorkDialog({
  title,
  mediaLabel,
  text = "请选择是否保留已经下载到本机的媒体文件。",
  busy = false,
  error,
  onChoose,
  onClose,
}: DeleteWorkDialogProps) {
  const heading = "删除“" + title + "”？";
  return (
    <ModalFrame closeLabel="关闭" label={heading} onClose={onClose} closable={!busy} cycle="buttons" className="vl-confirm">
      <DangerHeading title={heading} />
      <p className="vl-modal__text">{text}</p>
      <div className="vl-delete-choices">
        <button type="button" className="vl-delete-choice" disabled={busy} onClick={() => onChoose(false)}>
          <strong>只删除作品记录</strong>
          <span>
            本地{mediaLabel}和参数文件会继续保留
          </span>
        </button>
        <button type="button" className="vl-delete-choice vl-delete-choice--danger" disabled={busy} onClick={() => onChoose(true)}>
          <strong>记录和本地文件一起删除</strong>
          <span>该操作无法撤销</span>
        </button>
      </div>
      {busy ? <p className="vl-modal__text">正在删除…</p> : null}
      {error ? (
        <p className="vl-delete-error" role="alert">
          {error}
        </p>
      ) : null}
    </ModalFrame>
  );
}
