// The running badge of a node's title bar: what runs and for how long. Every node kind shows the same badge, so
// its clock lives here rather than in each node's view.

import { Square } from "lucide-react";
import { useSyncExternalStore } from "react";
import { elapsedText } from "./board/elapsed";
import { runMarks } from "./nodes/runMarks";

// When each running node was first seen running, for runs that keep no start of their own. A node shown idle
// forgets its start, so its next run counts from zero.
const firstSeen = new Map<string, number>();

function startOf(nodeId: string, running: boolean, since: number | undefined): number {
  if (!running) {
    firstSeen.delete(nodeId);
    return Date.now();
  }
  if (since !== undefined && Number.isFinite(since)) return since;
  const marked = runMarks.startedAt(nodeId);
  if (marked !== undefined) return marked;
  const seen = firstSeen.get(nodeId);
  if (seen !== undefined) return seen;
  const now = Date.now();
  firstSeen.set(nodeId, now);
  return now;
}

// The clock the badges read, in whole seconds: every badge on the board shows the same second, and renders
// between two ticks read the same time.
const SECOND = 1000;
const currentSecond = () => Math.floor(Date.now() / SECOND) * SECOND;
function subscribeToSeconds(tick: () => void): () => void {
  const timer = window.setInterval(tick, SECOND);
  return () => window.clearInterval(timer);
}
const subscribeToNothing = () => () => undefined;

export interface RunningBadgeProps {
  nodeId: string;
  running: boolean;
  label: string;
  // When the run began, when its owner knows.
  since?: number;
  // The badge's stop action, for nodes whose own controls offer none.
  onStop?: () => void;
}

export function RunningBadge({ nodeId, running, label, since, onStop }: RunningBadgeProps) {
  const start = startOf(nodeId, running, since);
  const now = useSyncExternalStore(running ? subscribeToSeconds : subscribeToNothing, currentSecond);
  if (!running) return null;
  return (
    <span className="vl-board-node__badge" role="status">
      {label} · <span className="vl-board-node__elapsed">{elapsedText(Math.max(0, now - start))}</span>
      {onStop ? (
        <button type="button" className="vl-board-node__stop nodrag" onClick={onStop}>
          <Square size={11} aria-hidden="true" /> 停止
        </button>
      ) : null}
    </span>
  );
}
