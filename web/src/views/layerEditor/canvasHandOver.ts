// The canvas side of the hand-over: opening an image in the editor, and taking the finished image back onto its
// node when the canvas shows again.

import { useEffect, useEffectEvent } from "react";
import type { MediaReference } from "../../bridge/workRecords";
import { readStoredJson, removeStored, writeStoredJson } from "../../state/webStorage";
import { COMPLETE_EVENT, RESULT_KEY, TARGET_KEY, type Composition, type EditorResult, type EditorTarget } from "./composition";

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

// The layers an edited image was made of, kept on its node with the image's id, so opening that image in the
// editor again (after a restart too) gives back its layers rather than one flat picture.
export interface KeptComposition {
  referenceId: string;
  composition: Composition;
}

type EditableNode = { resultOutput?: MediaReference; references?: MediaReference[]; layerComposition?: unknown };

// The node with the edited image in place of the one it showed, and that image's layers.
export function withEditedImage<T extends EditableNode>(node: T, reference: MediaReference, composition?: Composition): T {
  const kept = composition ? { layerComposition: { referenceId: reference.id, composition } satisfies KeptComposition } : {};
  if (node.resultOutput?.kind === "image") return { ...node, resultOutput: reference, ...kept };
  const references = node.references ?? [];
  const at = references.findIndex((entry) => entry.kind === "image");
  return { ...node, references: at < 0 ? [...references, reference] : references.map((entry, i) => (i === at ? reference : entry)), ...kept };
}

// The layers to open `reference` with: those kept on the node when they made exactly that image.
export function keptComposition(node: EditableNode | undefined, reference: MediaReference): Composition | undefined {
  const kept = node?.layerComposition as Partial<KeptComposition> | undefined;
  return kept?.referenceId === reference.id && kept.composition && typeof kept.composition === "object" ? kept.composition : undefined;
}

// Takes a result meant for this project, whether it was stored while the canvas was away or arrives now; null
// while the stored projects are still loading, since loading replaces the board.
export function useLayerEditorResult(
  projectId: string | null,
  take: (nodeId: string, reference: MediaReference, composition: Composition | undefined) => void,
): void {
  const taken = useEffectEvent(take);
  useEffect(() => {
    if (projectId === null) return;
    const accept = (value: unknown) => {
      const result = readResult(value);
      if (!result || result.projectId !== projectId) return;
      removeStored(window.localStorage, RESULT_KEY);
      taken(result.nodeId, result.reference, result.composition ?? undefined);
    };
    accept(readStoredJson(window.localStorage, RESULT_KEY));
    const onComplete = (event: Event) => accept((event as CustomEvent).detail);
    window.addEventListener(COMPLETE_EVENT, onComplete);
    return () => window.removeEventListener(COMPLETE_EVENT, onComplete);
  }, [projectId]);
}
