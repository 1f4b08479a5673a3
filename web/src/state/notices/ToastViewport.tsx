// The notices' cards at the top right of the window, rendered once by the application root.

import { useApp } from "../AppProvider";
import type { Tone, Toast } from "./noticeLists";
import "./ToastViewport.css";

const ICON_PATHS: Record<Tone, string[]> = {
  success: ["M8 12.5l2.5 2.5L16 9.5"],
  error: ["M12 7.5v5.5", "M12 16.5v.01"],
  info: ["M12 11v5.5", "M12 7.5v.01"],
};

function ToneIcon({ tone }: { tone: Tone }) {
  return (
    <svg viewBox="0 0 24 24" width="18" height="18" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" aria-hidden="true">
      <circle cx="12" cy="12" r="9" />
      {ICON_PATHS[tone].map((d) => (
        <path key={d} d={d} />
      ))}
    </svg>
  );
}

// The cards sit over the top right of the pages, where their own controls are (the create page's model, the
// editor's export): a click anywhere on a card puts it away at once, and the layer between the cards lets every
// click through.
export function ToastCard({ toast, onDismiss }: { toast: Toast; onDismiss: (id: string) => void }) {
  return (
    <div className={`vl-toast vl-toast--${toast.tone}`} role="status" title="点击关闭" onClick={() => onDismiss(toast.id)}>
      <span className="vl-toast__icon">
        <ToneIcon tone={toast.tone} />
      </span>
      <div className="vl-toast__copy">
        <strong className="vl-toast__title">{toast.title}</strong>
        {toast.message ? <p className="vl-toast__message">{toast.message}</p> : null}
      </div>
      <button type="button" className="vl-toast__close" aria-label="关闭" title="关闭" onClick={() => onDismiss(toast.id)}>
        <svg viewBox="0 0 24 24" width="14" height="14" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" aria-hidden="true">
          <path d="M6 6l12 12M18 6L6 18" />
        </svg>
      </button>
    </div>
  );
}

// At most this many cards stand at once, the newest; a burst of notices would otherwise cover the whole right
// side of the page for their five seconds. Every notice stays in the message centre.
export const SHOWN_TOASTS = 3;

export function ToastViewport() {
  const { toasts, dismissToast } = useApp();
  return (
    <div className="vl-toast-viewport" aria-live="polite">
      {toasts.slice(-SHOWN_TOASTS).map((toast) => (
        <ToastCard key={toast.id} toast={toast} onDismiss={dismissToast} />
      ))}
    </div>
  );
}
