// What upstream nodes hand to a downstream node: the text of a prompt node and the media that reach it.

import type { MediaReference } from "../../../bridge/workRecords";
import { isImageNode, type CanvasNode, type CanvasProject } from "./boardRecords";

const nodeById = (project: CanvasProject, id: string) => project.nodes.find((node) => node.id === id);

export function upstreamNodes(project: CanvasProject, node: CanvasNode): CanvasNode[] {
  return project.links
    .filter((link) => link.targetId === node.id)
    .map((link) => nodeById(project, link.sourceId))
    .filter((entry): entry is CanvasNode => entry !== undefined);
}

export const promptItemTitle = (item: { title: string }, index: number) => item.title.trim() || `提示词 ${index + 1}`;

const distinctTexts = (texts: readonly string[]) => [...new Set(texts.filter((text) => text !== ""))];

// Its own prompt; else its items as titled blocks; else the texts of the prompt nodes feeding it.
export function promptNodeText(project: CanvasProject, node: CanvasNode, seen: Set<string> = new Set()): string {
  seen.add(node.id);
  const own = (node.prompt ?? "").trim();
  if (own) return own;
  const items = (node.promptItems ?? [])
    .map((item, index) => ({ title: promptItemTitle(item, index), content: item.content.trim() }))
    .filter((item) => item.content !== "");
  if (items.length > 0) return items.map((item) => `【${item.title}】\n${item.content}`).join("\n\n");
  const upstream = upstreamNodes(project, node).filter((entry) => entry.kind === "prompt" && !seen.has(entry.id));
  return distinctTexts(upstream.map((entry) => promptNodeText(project, entry, seen))).join("\n\n");
}

// The distinct texts of the prompt nodes linked straight into `node`, joined by a blank line.
export function linkedPromptText(project: CanvasProject, node: CanvasNode): string {
  const prompts = upstreamNodes(project, node).filter((entry) => entry.kind === "prompt");
  return distinctTexts(prompts.map((entry) => promptNodeText(project, entry))).join("\n\n");
}

// The same path, or the same id when there is no path, counts once.
export function distinctReferences(references: readonly MediaReference[]): MediaReference[] {
  const seen = new Set<string>();
  return references.filter((reference) => {
    const key = reference.path ? "path:" + reference.path : "id:" + reference.id;
    if (seen.has(key)) return false;
    seen.add(key);
    return true;
  });
}

// A prompt node's own media, and what its upstream media, prompt (recursively) and output nodes provide. An image
// node hands on the pictures the user put on it as well as its latest result: on the image board it is where
// pictures are added, there being no media node there.
export function referencesReaching(project: CanvasProject, node: CanvasNode, seen: Set<string> = new Set()): MediaReference[] {
  seen.add(node.id);
  const found: MediaReference[] = [...(node.references ?? [])];
  for (const upstream of upstreamNodes(project, node)) {
    if (upstream.kind === "media") found.push(...(upstream.references ?? []));
    else if (upstream.kind === "prompt" && !seen.has(upstream.id)) found.push(...referencesReaching(project, upstream, seen));
    else if (upstream.kind === "result") {
      if (isImageNode(upstream)) found.push(...(upstream.references ?? []));
      if (upstream.resultOutput) found.push(upstream.resultOutput);
    }
  }
  return distinctReferences(found);
}
