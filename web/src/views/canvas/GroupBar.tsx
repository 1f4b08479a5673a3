// The bar's group buttons for the open board: each runs its group's nodes in order, one group at a time. A group
// that cannot run, or stops at a node, marks the nodes at fault.

import { Play } from "lucide-react";
import { useApp } from "../../state/AppProvider";
import { boardOf, type BoardId, type CanvasProject } from "./board/boardRecords";
import { GROUP_FAILED, groupDoneNotice, planGroupRun, runGroupInOrder } from "./board/groupRun";
import type { BoardActions } from "./boardActions";
import type { BoardViewAction } from "./boardView";
import { boardAccess } from "./nodes/boardAccess";
import { reverseFlows } from "./nodes/reverse/useReverseFlows";
import { runStoryboard } from "./nodes/storyboard/runStoryboard";
import type { useNodeRuns } from "./useNodeRuns";

export interface GroupBarProps {
  project: CanvasProject;
  board: BoardId;
  // The group running now, if any.
  running: string | null;
  actions: BoardActions;
  runs: ReturnType<typeof useNodeRuns>;
  dispatch(action: BoardViewAction): void;
}

export function GroupBar({ project, board, running, actions, runs, dispatch }: GroupBarProps) {
  const { notify, settings } = useApp();
  const current = () => actions.project();
  const boardGroups = project.groups.filter((entry) =>
    entry.nodeIds.some((id) => project.nodes.some((node) => node.id === id && boardOf(node) === board)),
  );

  const runGroup = async (groupId: string) => {
    if (running) return;
    const plan = planGroupRun(current(), groupId);
    if (!plan.ok) {
      dispatch({ kind: "mark", ids: [...plan.marks.keys()] });
      notify("error", plan.notice.title, plan.notice.message);
      return;
    }
    dispatch({ kind: "mark", ids: [] });
    dispatch({ kind: "group run", groupId });
    const titles = new Map(current().nodes.map((node) => [node.id, node.title]));
    const reverse = reverseFlows(actions, notify, settings);
    try {
      const outcome = await runGroupInOrder(plan.order, titles, () => current(), {
        image: (outputId, origin) => runs.runImage(outputId, origin),
        video: (id) => runs.runVideo(id),
        storyboard: (id) => runStoryboard(id, { board: boardAccess(actions), settings, notify }),
        reverse: (id) => reverse.fullRun(id),
        promptAnalysis: (id) => reverse.promptAnalysis(id),
      });
      if (!outcome.ok) {
        dispatch({ kind: "mark", ids: [outcome.nodeId] });
        notify("error", GROUP_FAILED, outcome.error);
        return;
      }
      const done = groupDoneNotice(outcome.ran);
      notify("success", done.title, done.message);
    } finally {
      dispatch({ kind: "group run", groupId: null });
    }
  };

  if (boardGroups.length === 0) return null;
  return (
    <div className="vl-canvas__groups" role="group" aria-label="分组">
      {boardGroups.map((entry) => (
        <button
          key={entry.id}
          type="button"
          className="vl-chip"
          disabled={running !== null}
          aria-label={"运行" + entry.name}
          title={"运行" + entry.name}
          onClick={() => void runGroup(entry.id)}
        >
          <Play size={13} aria-hidden="true" /> {entry.name}
        </button>
      ))}
    </div>
  );
}
