// Where a node added from the toolbar goes: near the middle of what the board shows, clear of the nodes already
// there, and inside the view, because the board draws only the nodes in view and a node placed outside it would
// be added where the user cannot see it.

import type { NodeBox } from "./edgeEnds";
import type { Point, Viewport } from "./boardRecords";

// The room kept between a new node and its neighbours.
export const PLACEMENT_GAP = 40;
// The part of a node that must be in view: its title bar, with the node-type menu and the controls below it.
const SHOWN_HEIGHT = 120;
// The room kept between a new node and the edges of the view, in screen pixels.
const VIEW_MARGIN = 16;
// How many steps across the view the candidate spots are apart.
const STEPS_ACROSS = 40;

// The part of the world the board shows on a screen of that size.
export function visibleWorld(viewport: Viewport, screen: { width: number; height: number }): NodeBox {
  return { x: -viewport.x / viewport.zoom, y: -viewport.y / viewport.zoom, width: screen.width / viewport.zoom, height: screen.height / viewport.zoom };
}

const overlap = (a: NodeBox, b: NodeBox) =>
  Math.max(0, Math.min(a.x + a.width, b.x + b.width) - Math.max(a.x, b.x)) * Math.max(0, Math.min(a.y + a.height, b.y + b.height) - Math.max(a.y, b.y));

const grown = (box: NodeBox, by: number): NodeBox => ({ x: box.x - by, y: box.y - by, width: box.width + 2 * by, height: box.height + 2 * by });

// The values from `low` to `high` (inclusive) `step` apart, with `preferred` among them; a range that is empty
// (the view smaller than the node) gives `low` alone.
function spots(low: number, high: number, step: number, preferred: number): number[] {
  if (high <= low) return [low];
  const values = [Math.min(high, Math.max(low, preferred))];
  for (let value = low; value <= high; value += step) values.push(value);
  values.push(high);
  return values;
}

// The top-left corner for a node of `size` in the view `view` (world units; `zoom` turns the screen margin into
// them): the spot closest to the view's centre whose box, with the gap around it, touches none of `occupied`;
// when the view has no such spot, the one that covers the least of them, so the new node is never dropped
// squarely on another.
export function placeNewNode(size: { width: number; height: number }, occupied: readonly NodeBox[], view: NodeBox, zoom: number): Point {
  const margin = VIEW_MARGIN / zoom;
  const shown = Math.min(size.height, SHOWN_HEIGHT);
  const centred = { x: view.x + view.width / 2 - size.width / 2, y: view.y + view.height / 2 - Math.min(size.height, view.height - 2 * margin) / 2 };
  const step = Math.max(view.width, view.height) / STEPS_ACROSS;
  const xs = spots(view.x + margin, view.x + view.width - margin - size.width, step, centred.x);
  const ys = spots(view.y + margin, view.y + view.height - margin - shown, step, centred.y);
  // Only nodes a spot in view can touch count; a board of a thousand nodes keeps most of them out of view.
  const reach = grown(view, PLACEMENT_GAP + size.height);
  const near = occupied.filter((box) => overlap(box, reach) > 0);
  let best: { at: Point; covered: number; distance: number } | null = null;
  for (const y of ys) {
    for (const x of xs) {
      const box = { x, y, width: size.width, height: size.height };
      const covered = near.reduce((sum, other) => sum + overlap(grown(box, PLACEMENT_GAP), other), 0);
      const distance = Math.hypot(x - centred.x, y - centred.y);
      if (best === null || covered < best.covered || (covered === best.covered && distance < best.distance)) best = { at: { x, y }, covered, distance };
    }
  }
  return best!.at;
}
