// The chrome every node kind shares: the title bar with the node-type menu and the running badge, the handles
// links attach to, and the node's own controls inside.

import { Handle, Position } from "@xyflow/react";
import type { ReactNode } from "react";
import { isActiveTask } from "../../state/taskList";
import { boardOf, type CanvasNode } from "./board/boardRecords";
import { useBoardActions } from "./boardActions";
import { EdgeEndHandles } from "./EdgeEndHandles";
import { NodeTypeMenu } from "./nodes/nodeType/NodeTypeMenu";
import { useActiveRuns } from "./nodes/reverse/runRegistry";
import { useRunningStoryboardSource } from "./nodes/storyboard/useStoryboardSources";
import { RunningBadge } from "./RunningBadge";

// Whether anything runs on the node (a run of the board, of a special node, or the task a video output node
// follows), since when when that is known, and how the badge stops it where the node's own controls do not.
function useNodeRunning(node: CanvasNode): { running: boolean; since?: number; stop?: () => void } {
  const { busy, videoTask, stopVideo } = useBoardActions();
  const reverseRun = useActiveRuns().get(node.id);
  // The video output and reverse nodes carry their own stop buttons.
  const ownStop = node.kind === "reverse" || (node.kind === "result" && boardOf(node) === "video");
  const task = node.kind === "result" && boardOf(node) === "video" ? videoTask(node.id) : undefined;
  if (task && isActiveTask(task)) return { running: true, since: Date.parse(task.createdAt) };
  if (reverseRun) return { running: true, since: reverseRun.startedAt };
  // The board's runs and the special nodes' runs keep their tokens in one place; stopping forgets the token.
  if (busy.has(node.id)) return { running: true, stop: ownStop ? undefined : () => stopVideo(node.id) };
  return { running: false };
}

export function Frame({ node, children }: { node: CanvasNode; children: ReactNode }) {
  const { marked } = useBoardActions();
  const { running, since, stop } = useNodeRunning(node);
  const source = useRunningStoryboardSource(node.id);
  return (
    <div
      className={"vl-board-node" + (running ? " vl-board-node--busy" : "") + (marked.has(node.id) ? " vl-board-node--marked" : "") + (source ? " vl-board-node--source" : "")} data-node-id={node.id} data-node-kind={node.kind ?? ""}>
      <Handle type="target" position={Position.Left} />
      <header className="vl-board-node__title">
        <span>
          <NodeTypeMenu node={node} />
          {node.title || "选择节点类型"}
        </span>
        <RunningBadge nodeId={node.id} running={running} label="运行中" since={since} onStop={stop} />
      </header>
      <div className="vl-board-node__body nodrag nowheel">{children}</div>
      <Handle type="source" position={Position.Right} />
      <EdgeEndHandles />
    </div>
  );
}
