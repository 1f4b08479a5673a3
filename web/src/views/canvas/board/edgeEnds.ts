// Which sides of its two nodes a link is drawn between. Every node takes links on its left and gives them on its
// right; drawn only between those two, a link to a node that sits to the left of its source (or beside it, one
// above the other) leaves rightwards and curls back around the source node. Each node therefore also carries a
// giving handle on its left and a taking handle on its right that only drawing uses, and a link picks the pair
// that faces the other node.

export interface NodeBox {
  x: number;
  y: number;
  width: number;
  height: number;
}

// Drawing-only handles, next to the visible ones.
export const SOURCE_LEFT_HANDLE = "drawn-out-left";
export const TARGET_RIGHT_HANDLE = "drawn-in-right";

export interface EdgeEnds {
  sourceHandle: string | null;
  targetHandle: string | null;
}

// `ownTarget` is the handle the target kind itself takes this link at (the storyboard takes pictures at its top);
// such a link keeps it. Otherwise: a target to the right of the source is reached from the source's right side; a
// target to its left from the source's left side into the target's right side; two nodes overlapping in width
// (one above the other) are joined along their right sides, so the link bends beside them instead of through them.
export function edgeEnds(source: NodeBox, target: NodeBox, ownTarget: string | null): EdgeEnds {
  if (ownTarget !== null) return { sourceHandle: null, targetHandle: ownTarget };
  if (target.x >= source.x + source.width) return { sourceHandle: null, targetHandle: null };
  if (target.x + target.width <= source.x) return { sourceHandle: SOURCE_LEFT_HANDLE, targetHandle: TARGET_RIGHT_HANDLE };
  return { sourceHandle: null, targetHandle: TARGET_RIGHT_HANDLE };
}
