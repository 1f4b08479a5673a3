// The four nodes a reverse node keeps beside it — the key frames, the frame prompts, the transcript and the
// script — and the wires between them. Each is made when missing, also when its id points to a deleted node.

import type { MediaReference } from "../../../../bridge/workRecords";
import { newNode, type CanvasLink, type CanvasNode, type CanvasProject, type LinkSide } from "../../board/boardRecords";
import { nodeIn, patchNode, patchReverse, reverseStateOf, type ReverseFrame } from "./reverseRecords";

export const KEY_FRAMES_TITLE = "关键帧素材";
export const VISUAL_PROMPTS_TITLE = "画面提示词";
export const TRANSCRIPT_TITLE = "台词识别";
export const SCRIPT_TITLE = "统一重写脚本";

export interface CompanionIds {
  referenceNodeId: string;
  visualPromptNodeId: string;
  transcriptPromptNodeId: string;
  rewritePromptNodeId: string;
}

const GAP = 80;
const SCRIPT_GAP = 100;

export function ensureCompanions(
  project: CanvasProject,
  reverseId: string,
  idPrefix: string,
  now: string,
): { project: CanvasProject; ids: CompanionIds } {
  const reverse = nodeIn(project, reverseId);
  if (!reverse) throw new Error("reverse node missing");
  const state = reverseStateOf(reverse);
  const added: CanvasNode[] = [];
  const existing = (id: string | undefined) => nodeIn(project, id);
  const make = (kind: "media" | "prompt", title: string, x: number, y: number) => {
    const node = { ...newNode({ id: `${idPrefix}-${added.length + 1}`, kind, board: "video", position: { x, y }, createdAt: now }), title, collapsed: true };
    added.push(node);
    return node;
  };

  const media = existing(state.referenceNodeId) ?? make("media", KEY_FRAMES_TITLE, reverse.position.x + reverse.width + GAP, reverse.position.y);
  const visual =
    existing(state.visualPromptNodeId ?? state.visualAnalysisNodeId) ??
    make("prompt", VISUAL_PROMPTS_TITLE, media.position.x + media.width + GAP, media.position.y);
  const transcript =
    existing(state.transcriptPromptNodeId) ?? make("prompt", TRANSCRIPT_TITLE, visual.position.x, visual.position.y + visual.height + GAP);
  const script =
    existing(state.rewritePromptNodeId ?? state.promptNodeId) ??
    make("prompt", SCRIPT_TITLE, visual.position.x + visual.width + SCRIPT_GAP, (visual.position.y + transcript.position.y) / 2);

  const links: CanvasLink[] = [...project.links];
  const wire = (sourceId: string, targetId: string, side: LinkSide) => {
    if (links.some((link) => link.sourceId === sourceId && link.targetId === targetId)) return;
    links.push({ id: `${idPrefix}-wire-${links.length}`, sourceId, targetId, side, mode: "wire" });
  };
  wire(reverseId, media.id, "left");
  wire(media.id, visual.id, "top");
  wire(reverseId, transcript.id, "left");
  wire(visual.id, script.id, "left");
  wire(transcript.id, script.id, "left");

  const ids: CompanionIds = {
    referenceNodeId: media.id,
    visualPromptNodeId: visual.id,
    transcriptPromptNodeId: transcript.id,
    rewritePromptNodeId: script.id,
  };
  const withNodes = { ...project, nodes: [...project.nodes, ...added], links };
  return {
    project: patchReverse(withNodes, reverseId, () => ({ ...ids, visualAnalysisNodeId: ids.visualPromptNodeId, promptNodeId: ids.rewritePromptNodeId })),
    ids,
  };
}

export type CompanionPart = "frames" | "visual" | "transcript" | "script";

// Empties the companions a step is about to fill again.
export function clearCompanions(project: CanvasProject, ids: CompanionIds, parts: readonly CompanionPart[]): CanvasProject {
  let next = project;
  const emptyPrompt = (id: string) => {
    next = patchNode(next, id, () => ({ prompt: "", promptItems: [], visualAnalysis: undefined }));
  };
  if (parts.includes("frames")) next = patchNode(next, ids.referenceNodeId, () => ({ references: [] }));
  if (parts.includes("visual")) emptyPrompt(ids.visualPromptNodeId);
  if (parts.includes("transcript")) emptyPrompt(ids.transcriptPromptNodeId);
  if (parts.includes("script")) emptyPrompt(ids.rewritePromptNodeId);
  return next;
}

// A saved key frame joins the node's frames and, as a reference, its key-frame media node.
export function withKeyFrame(project: CanvasProject, reverseId: string, mediaNodeId: string, saved: MediaReference, frame: ReverseFrame): CanvasProject {
  const withFrame = patchReverse(project, reverseId, (state) => ({ frames: [...state.frames, frame] }));
  return patchNode(withFrame, mediaNodeId, (node) => ({ references: [...(node.references ?? []), { ...saved, role: "reference" }] }));
}

// The reverse node whose frame prompt node this is.
export function owningReverseNode(project: CanvasProject, promptNodeId: string): CanvasNode | undefined {
  return project.nodes.find((node) => {
    if (node.kind !== "reverse") return false;
    const state = reverseStateOf(node);
    return state.visualPromptNodeId === promptNodeId || state.visualAnalysisNodeId === promptNodeId;
  });
}

// Which companion a node is, when it is one.
export function companionRole(project: CanvasProject, nodeId: string): { reverseId: string; part: CompanionPart } | null {
  for (const node of project.nodes) {
    if (node.kind !== "reverse") continue;
    const state = reverseStateOf(node);
    if (state.referenceNodeId === nodeId) return { reverseId: node.id, part: "frames" };
    if (state.visualPromptNodeId === nodeId || state.visualAnalysisNodeId === nodeId) return { reverseId: node.id, part: "visual" };
    if (state.transcriptPromptNodeId === nodeId) return { reverseId: node.id, part: "transcript" };
    if (state.rewritePromptNodeId === nodeId || state.promptNodeId === nodeId) return { reverseId: node.id, part: "script" };
  }
  return null;
}

// A new video loaded into the node (or none): the node starts over and its companions, where it has them, are
// emptied, so nothing of the old video stays beside the new one.
export function withVideoReplaced(project: CanvasProject, reverseId: string, video: MediaReference | null): CanvasProject {
  const state = reverseStateOf(nodeIn(project, reverseId));
  const loaded = patchNode(project, reverseId, () => ({ references: video ? [{ ...video, role: "reference" }] : [] }));
  const reset = patchReverse(loaded, reverseId, () => ({ frames: [], steps: {}, status: "idle", error: undefined, transcript: "", analysis: "", script: "" }));
  const ids: CompanionIds = {
    referenceNodeId: state.referenceNodeId ?? "",
    visualPromptNodeId: state.visualPromptNodeId ?? state.visualAnalysisNodeId ?? "",
    transcriptPromptNodeId: state.transcriptPromptNodeId ?? "",
    rewritePromptNodeId: state.rewritePromptNodeId ?? state.promptNodeId ?? "",
  };
  return clearCompanions(reset, ids, ["frames", "visual", "transcript", "script"]);
}
