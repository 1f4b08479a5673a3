// The canvas side of the hand-over: opening an image in the editor, and taking the finished image back onto its
// node when the canvas shows again.

import { useEffect, useEffectEvent } from "react";
import type { MediaReference } from "../../bridge/workRecords";
import { readStoredJson, removeStored, writeStoredJson } from "../../state/webStorage";
import { COMPLETE_EVENT, RESULT_KEY, TARGET_KEY, type EditorResult, type EditorTarget } from "./composition";

export const LAYER_EDITOR_PAGE = "layerEditor";

export function openInLayerEditor(target: EditorTarget, setPage: (page: string) => boolean): void {
  writeStoredJson(window.localStorage, TARGET_KEY, target);
  setPage(LAYER_EDITOR_PAGE);
}

function readResult(value: unknown): EditorResult | null {
  if (!value || typeof value !== "object") return null;
  const result = value as Partial<EditorResult>;
  return typeof result.projectId === "string" && typeof result.nodeId === "string" && result.reference?.path ? (result as EditorResult) : null;
}

// The node with the edited image in place of the one it showed.
export function withEditedImage<T extends { resultOutput?: MediaReference; references?: MediaReference[] }>(node: T, reference: MediaReference): T {
  if (node.resultOutput?.kind === "image") return { ...node, resultOutput: reference };
  const references = node.references ?? [];
  const at = references.findIndex((entry) => entry.kind === "image");
  return { ...node, references: at < 0 ? [...references, reference] : references.map((entry, i) => (i === at ? reference : entry)) };
}

// Takes a result meant for this project, whether it was stored while the canvas was away or arrives now; null
// while the stored projects are still loading, since loading replaces the board.
export function useLayerEditorResult(projectId: string | null, take: (nodeId: string, reference: MediaReference) => void): void {
  const taken = useEffectEvent(take);
  useEffect(() => {
    if (projectId === null) return;
    const accept = (value: unknown) => {
      const result = readResult(value);
      if (!result || result.projectId !== projectId) return;
      removeStored(window.localStorage, RESULT_KEY);
      taken(result.nodeId, result.reference);
    };
    accept(readStoredJson(window.localStorage, RESULT_KEY));
    const onComplete = (event: Event) => accept((event as CustomEvent).detail);
    window.addEventListener(COMPLETE_EVENT, onComplete);
    return () => window.removeEventListener(COMPLETE_EVENT, onComplete);
  }, [projectId]);
}
