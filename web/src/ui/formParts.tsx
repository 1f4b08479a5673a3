// Pieces every form of the frame and the gate shares: the error and notice lines, and an action run with its
// busy mark and its failure kept as the form's error.

import { useState } from "react";
import { errorText } from "../lib/errorText";

export function ErrorLine({ text }: { text: string }) {
  if (!text) return null;
  return (
    <p className="vl-form-error" role="alert">
      {text}
    </p>
  );
}

export function NoticeLine({ text }: { text: string }) {
  return text ? <p className="vl-form-notice">{text}</p> : null;
}

// A form's notice and error lines in a room kept for one line, so a line that appears does not push the form's
// buttons down under the pointer.
export function StatusLines({ notice = "", error }: { notice?: string; error: string }) {
  return (
    <div className="vl-form-status">
      <NoticeLine text={notice} />
      <ErrorLine text={error} />
    </div>
  );
}

export interface FormAction {
  running: boolean;
  error: string;
  setError(text: string): void;
  // Runs the action with the busy mark set; its failure becomes the error.
  run(action: () => Promise<void>): Promise<void>;
}

export function useFormAction(): FormAction {
  const [running, setRunning] = useState(false);
  const [error, setError] = useState("");
  const run = async (action: () => Promise<void>) => {
    setRunning(true);
    setError("");
    try {
      await action();
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setRunning(false);
    }
  };
  return { running, error, setError, run };
}
