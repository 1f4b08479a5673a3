// The handles a node carries only so its links can be drawn from the side facing the other node (see
// edgeEnds): they sit under the visible ones, take no pointer and start or end no link the user draws.

import { Handle, Position } from "@xyflow/react";
import { SOURCE_LEFT_HANDLE, TARGET_RIGHT_HANDLE } from "./board/edgeEnds";

export function EdgeEndHandles() {
  return (
    <>
      <Handle className="vl-board-drawn-handle" type="source" position={Position.Left} id={SOURCE_LEFT_HANDLE} isConnectable={false} isConnectableStart={false} isConnectableEnd={false} />
      <Handle className="vl-board-drawn-handle" type="target" position={Position.Right} id={TARGET_RIGHT_HANDLE} isConnectable={false} isConnectableStart={false} isConnectableEnd={false} />
    </>
  );
}
