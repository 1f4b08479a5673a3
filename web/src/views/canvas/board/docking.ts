// Docking by snapping: a node dropped with one of its edges against a facing edge of another node of its board
// joins it with a docked link, where the link table allows the pair on that side. The upstream node docks on
// the downstream node's left side (its right edge against the other's left edge) or top side (its bottom edge
// against the other's top edge); the dropped node snaps to a fixed gap. A docked node pulled away from the node
// it was docked to leaves it.

import { movedNodeIds, moveNodes } from "./boardEdits";
import { boardOf, type CanvasLink, type CanvasNode, type CanvasProject, type LinkSide } from "./boardRecords";
import { linkNodes } from "./linkRules";

// The room docked nodes keep between them, as the storyboard leaves beside its frames.
export const DOCK_GAP = 10;
// How far apart (or into each other) two facing edges may be and still dock.
export const SNAP_DISTANCE = 36;
// How much two docking nodes must face each other along the shared edge.
export const MIN_FACING = 40;

// The size a node is drawn at, which may differ from its record (nodes grow with their content).
export type DrawnSize = (node: CanvasNode) => { width: number; height: number };

interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

const boxOf = (node: CanvasNode, drawn: DrawnSize): Box => ({ ...node.position, ...drawn(node) });

const facing = (startA: number, lengthA: number, startB: number, lengthB: number) =>
  Math.min(startA + lengthA, startB + lengthB) - Math.max(startA, startB);

// The gap between the upstream box's docking edge and the downstream box's facing edge, or null when the two
// do not face each other on that side closely enough.
function dockGap(up: Box, down: Box, side: LinkSide): number | null {
  const gap = side === "left" ? down.x - (up.x + up.width) : down.y - (up.y + up.height);
  const along = side === "left" ? facing(up.y, up.height, down.y, down.height) : facing(up.x, up.width, down.x, down.width);
  return Math.abs(gap) <= SNAP_DISTANCE && along >= MIN_FACING ? gap : null;
}

export interface Dock {
  upstreamId: string;
  downstreamId: string;
  side: LinkSide;
  // How far the dropped node moves so the two keep the docking gap.
  dx: number;
  dy: number;
}

const isDockBetween = (link: CanvasLink, up: string, down: string, side: LinkSide) =>
  link.mode !== "wire" && link.sourceId === up && link.targetId === down && link.side === side;

// Whether `up` may dock on `down` on that side: the pair passes every check a drawn link passes, or is docked
// there already.
function mayDock(project: CanvasProject, up: CanvasNode, down: CanvasNode, side: LinkSide): boolean {
  if (project.links.some((link) => isDockBetween(link, up.id, down.id, side))) return true;
  const decision = linkNodes(project, up.id, down.id, "");
  return decision.ok && decision.link.side === side;
}

// The dock the dropped node makes with a node outside the moving set: the closest facing edge that the link
// rules allow, the earlier node in the project first among equals.
export function findDock(project: CanvasProject, droppedId: string, moving: ReadonlySet<string>, drawn: DrawnSize): Dock | null {
  const dropped = project.nodes.find((node) => node.id === droppedId);
  if (!dropped) return null;
  const own = boxOf(dropped, drawn);
  let best: (Dock & { distance: number }) | null = null;
  for (const other of project.nodes) {
    if (moving.has(other.id) || boardOf(other) !== boardOf(dropped)) continue;
    const box = boxOf(other, drawn);
    for (const side of ["left", "top"] as const) {
      for (const droppedUpstream of [true, false]) {
        const [up, down] = droppedUpstream ? [dropped, other] : [other, dropped];
        const gap = droppedUpstream ? dockGap(own, box, side) : dockGap(box, own, side);
        if (gap === null || (best !== null && Math.abs(gap) >= best.distance) || !mayDock(project, up, down, side)) continue;
        // Moving the upstream node towards the other closes the gap; moving the downstream one opens it.
        const shift = droppedUpstream ? gap - DOCK_GAP : DOCK_GAP - gap;
        best = {
          upstreamId: up.id,
          downstreamId: down.id,
          side,
          dx: side === "left" ? shift : 0,
          dy: side === "top" ? shift : 0,
          distance: Math.abs(gap),
        };
      }
    }
  }
  if (!best) return null;
  const { distance: _distance, ...dock } = best;
  return dock;
}

// A drag ends: the dragged nodes (and, for a single node, those docked to it) move by the offset; a single node
// then docks where it was dropped, and docked links whose two nodes no longer face each other are let go.
export function dropNodes(
  project: CanvasProject,
  dragged: readonly string[],
  dx: number,
  dy: number,
  drawn: DrawnSize,
  newLinkId: () => string,
): CanvasProject {
  const moving = movedNodeIds(project, dragged);
  let moved = moveNodes(project, dragged, dx, dy);
  const dock = dragged.length === 1 ? findDock(moved, dragged[0]!, moving, drawn) : null;
  if (dock && (dock.dx !== 0 || dock.dy !== 0)) moved = moveNodes(moved, dragged, dock.dx, dock.dy);
  const byId = new Map(moved.nodes.map((node) => [node.id, node]));
  const stillDocked = (link: CanvasLink) => {
    if (link.mode === "wire" || moving.has(link.sourceId) === moving.has(link.targetId)) return true;
    const up = byId.get(link.sourceId);
    const down = byId.get(link.targetId);
    return up !== undefined && down !== undefined && dockGap(boxOf(up, drawn), boxOf(down, drawn), link.side) !== null;
  };
  const links = moved.links.filter(stillDocked);
  if (dock && !links.some((link) => isDockBetween(link, dock.upstreamId, dock.downstreamId, dock.side))) {
    links.push({ id: newLinkId(), sourceId: dock.upstreamId, targetId: dock.downstreamId, side: dock.side, mode: "dock" });
  }
  return links.length === moved.links.length && links.every((link, index) => link === moved.links[index]) ? moved : { ...moved, links };
}
