// The runs of reverse nodes and analysing prompt nodes: one token per node, replaced by a stop, and which
// step is running. It outlives the node views (switching boards unmounts them while their runs go on).

import { useSyncExternalStore } from "react";

export type RunKind = "full" | "frames" | "transcript" | "rewrite" | "analysis" | "retry" | "capture" | "image";

export interface ActiveRun {
  token: string;
  kind: RunKind;
  // When the run began, for the node's running badge.
  startedAt: number;
}

let runs: ReadonlyMap<string, ActiveRun> = new Map();
const listeners = new Set<() => void>();

function publish(next: Map<string, ActiveRun>) {
  runs = next;
  for (const listener of listeners) listener();
}

// A fresh token for the node, or null while one of its runs goes on.
export function startRun(nodeId: string, kind: RunKind, newToken: () => string): string | null {
  if (runs.has(nodeId)) return null;
  const token = newToken();
  publish(new Map(runs).set(nodeId, { token, kind, startedAt: Date.now() }));
  return token;
}

export const isCurrentRun = (nodeId: string, token: string) => runs.get(nodeId)?.token === token;

export function finishRun(nodeId: string, token: string) {
  if (!isCurrentRun(nodeId, token)) return;
  const next = new Map(runs);
  next.delete(nodeId);
  publish(next);
}

// The node's run ends at its next check; true when there was one.
export function stopRun(nodeId: string): boolean {
  if (!runs.has(nodeId)) return false;
  const next = new Map(runs);
  next.delete(nodeId);
  publish(next);
  return true;
}

export function useActiveRuns(): ReadonlyMap<string, ActiveRun> {
  return useSyncExternalStore(
    (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    () => runs,
  );
}

// The preview <video> of each reverse node, so its runs can take pictures from it.
const previews = new Map<string, HTMLVideoElement>();

export function registerPreview(nodeId: string, video: HTMLVideoElement | null) {
  if (video) previews.set(nodeId, video);
  else previews.delete(nodeId);
}

export const previewOf = (nodeId: string) => previews.get(nodeId);
