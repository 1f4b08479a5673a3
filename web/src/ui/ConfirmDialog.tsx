// The confirmation dialog of the page: a danger question with "取消" and a confirm button. "取消" takes the
// focus, so Enter never confirms by accident.

import { TriangleAlert } from "lucide-react";
import { useRef, type ReactNode } from "react";
import { ModalFrame } from "./ModalFrame";

// The danger icon with the dialog's title, shared by every dialog that asks before something is lost.
export function DangerHeading({ title }: { title: string }) {
  return (
    <>
      <span className="vl-confirm__icon" aria-hidden="true">
        <TriangleAlert size={22} />
      </span>
      <h2 className="vl-modal__title">{title}</h2>
    </>
  );
}

export interface ConfirmDialogProps {
  title: string;
  text: ReactNode;
  confirmLabel: string;
  // The confirm button's text while it runs, when the caller waits for the action.
  busyLabel?: string;
  busy?: boolean;
  onConfirm(): void;
  onCancel(): void;
}

export function ConfirmDialog({ title, text, confirmLabel, busyLabel, busy = false, onConfirm, onCancel }: ConfirmDialogProps) {
  const cancel = useRef<HTMLButtonElement>(null);
  return (
    <ModalFrame closeLabel="关闭" label={title} onClose={onCancel} closable={!busy} cycle="buttons" initialFocus={cancel} className="vl-confirm">
      <DangerHeading title={title} />
      <p className="vl-modal__text">{text}</p>
      <div className="vl-modal__actions">
        <button ref={cancel} type="button" className="vl-button" onClick={onCancel} disabled={busy}>
          取消
        </button>
        <button type="button" className="vl-button vl-button--danger" onClick={onConfirm} disabled={busy}>
          {busy && busyLabel ? busyLabel : confirmLabel}
        </button>
      </div>
    </ModalFrame>
  );
}
