// The runs of the special nodes, kept outside the canvas view so that a run started before a page change is
// still known as running when the board is shown again. Each run holds a token; stopping replaces nothing but
// forgets the token, so the run's answer no longer matches and is dropped.

import { useSyncExternalStore } from "react";

const tokens = new Map<string, string>();
const starts = new Map<string, number>();
const listeners = new Set<() => void>();
let version = 0;
// The running nodes as one value that is replaced on each change, for views that read them all.
let running: ReadonlySet<string> = new Set();

function changed() {
  version += 1;
  running = new Set(tokens.keys());
  for (const listener of listeners) listener();
}

// What a stopped run tells the user; a stopped run's outcome is the title.
export const STOPPED_RUN = { title: "已停止节点", message: "当前运行已终止，尚未完成的结果不会写入画布。" } as const;

export const runMarks = {
  // A new token for the node; an earlier run of it no longer counts.
  start(nodeId: string): string {
    const token = crypto.randomUUID();
    tokens.set(nodeId, token);
    starts.set(nodeId, Date.now());
    changed();
    return token;
  },
  isCurrent: (nodeId: string, token: string) => tokens.get(nodeId) === token,
  isRunning: (nodeId: string) => tokens.has(nodeId),
  // When the node's current run began; its running badge counts from there, across page changes.
  startedAt: (nodeId: string) => (tokens.has(nodeId) ? starts.get(nodeId) : undefined),
  // Ends the run when it is still the node's current one.
  finish(nodeId: string, token: string) {
    if (tokens.get(nodeId) !== token) return;
    tokens.delete(nodeId);
    changed();
  },
  stop(nodeId: string) {
    if (tokens.delete(nodeId)) changed();
  },
};

const subscribe = (listener: () => void) => {
  listeners.add(listener);
  return () => listeners.delete(listener);
};

export function useRunning(nodeId: string): boolean {
  useSyncExternalStore(subscribe, () => version);
  return tokens.has(nodeId);
}

// Every node with a run under way (the board's own runs keep their tokens here as well).
export function useRunningNodes(): ReadonlySet<string> {
  return useSyncExternalStore(subscribe, () => running);
}
