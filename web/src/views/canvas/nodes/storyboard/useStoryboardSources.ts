// Whether a node feeds a storyboard node that is generating, so the board shows it among that run's sources.
// Every node on the board asks; the answer is worked out once per board state and run change.

import { useContext } from "react";
import type { CanvasProject } from "../../board/boardRecords";
import { BoardActionsContext } from "../../boardActions";
import { useRunningNodes } from "../runMarks";
import { runningStoryboardSources } from "./storyboardRun";

let last: { project: CanvasProject; running: ReadonlySet<string>; sources: ReadonlySet<string> } | null = null;

function sourcesOf(project: CanvasProject, running: ReadonlySet<string>): ReadonlySet<string> {
  if (last?.project !== project || last.running !== running) last = { project, running, sources: runningStoryboardSources(project, running) };
  return last.sources;
}

export function useRunningStoryboardSource(nodeId: string): boolean {
  const running = useRunningNodes();
  const actions = useContext(BoardActionsContext);
  if (!actions || running.size === 0) return false;
  return sourcesOf(actions.project(), running).has(nodeId);
}
