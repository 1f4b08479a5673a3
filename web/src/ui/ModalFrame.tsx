// The frame every modal dialog of these pages shares: a backdrop, a card that takes the focus when it opens
// and gives it back when it closes, Tab and Shift+Tab kept inside it, and Escape or a press on the backdrop
// closing it unless the dialog says it cannot close now.

import { X } from "lucide-react";
import { useEffect, useEffectEvent, useRef, type KeyboardEvent, type ReactNode, type RefObject } from "react";
import "./controls.css";

// Which elements Tab cycles through: the enabled buttons only, or every enabled control.
export type FocusCycle = "buttons" | "controls";

const SELECTORS: Record<FocusCycle, string> = {
  buttons: "button:not([disabled])",
  controls: "button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), a[href], [tabindex='0']",
};

export interface ModalFrameProps {
  label: string;
  // The label of the close button in the corner.
  closeLabel: string;
  onClose(): void;
  // False while something runs that the dialog must wait for.
  closable?: boolean;
  cycle?: FocusCycle;
  // The element that takes the focus first; else the first element of the cycle.
  initialFocus?: RefObject<HTMLElement | null>;
  className?: string;
  children: ReactNode;
}

export function ModalFrame({ label, closeLabel, onClose, closable = true, cycle = "controls", initialFocus, className, children }: ModalFrameProps) {
  const card = useRef<HTMLDivElement>(null);

  const focusFirst = useEffectEvent(() => {
    const first = initialFocus?.current ?? card.current?.querySelector<HTMLElement>(SELECTORS[cycle]) ?? card.current;
    first?.focus();
  });
  // Only when the dialog opens and closes, not on every render.
  useEffect(() => {
    const previous = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    focusFirst();
    return () => previous?.focus();
  }, []);

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key === "Escape") {
      event.stopPropagation();
      if (closable) onClose();
      return;
    }
    if (event.key !== "Tab" || !card.current) return;
    const items = [...card.current.querySelectorAll<HTMLElement>(SELECTORS[cycle])];
    if (items.length === 0) {
      event.preventDefault();
      return;
    }
    const index = items.indexOf(document.activeElement as HTMLElement);
    const next = event.shiftKey ? (index <= 0 ? items.length - 1 : index - 1) : index === items.length - 1 ? 0 : index + 1;
    event.preventDefault();
    items[next].focus();
  };

  return (
    <div
      className="vl-modal-backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget && closable) onClose();
      }}
    >
      <div
        ref={card}
        className={"vl-modal" + (className ? " " + className : "")}
        role="dialog"
        aria-modal="true"
        aria-label={label}
        tabIndex={-1}
        onKeyDown={onKeyDown}
      >
        <button type="button" className="vl-modal__close" aria-label={closeLabel} title={closeLabel} disabled={!closable} onClick={onClose}>
          <X size={16} aria-hidden="true" />
        </button>
        {children}
      </div>
    </div>
  );
}
