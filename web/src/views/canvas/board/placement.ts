// Where a new node goes: at the wanted place when it is free, else the nearest free cell of a grid of the
// node's size laid from there (rightwards first, then row by row), so nodes added one after another are not
// dropped on top of each other.

export interface Point {
  x: number;
  y: number;
}

export interface Box extends Point {
  width: number;
  height: number;
}

const GAP = 40;
const COLUMNS = 6;
const ROWS = 40;

const overlaps = (a: Box, b: Box) =>
  a.x < b.x + b.width + GAP && b.x < a.x + a.width + GAP && a.y < b.y + b.height + GAP && b.y < a.y + a.height + GAP;

export function freePlace(taken: readonly Box[], wanted: Point, size: { width: number; height: number }): Point {
  for (let row = 0; row < ROWS; row++) {
    for (let column = 0; column < COLUMNS; column++) {
      const place = { x: wanted.x + column * (size.width + GAP), y: wanted.y + row * (size.height + GAP) };
      if (!taken.some((box) => overlaps({ ...place, ...size }, box))) return place;
    }
  }
  // A board this full has no free cell nearby; the node goes where it was wanted.
  return wanted;
}

export interface View {
  x: number;
  y: number;
  zoom: number;
}

// The view that shows a new node: the same view when the node lies wholly inside it, else one at the same zoom
// centred on the node, so a node placed beside the others is never added out of sight.
export function viewShowing(view: View, screen: { width: number; height: number }, box: Box): View {
  const left = box.x * view.zoom + view.x;
  const top = box.y * view.zoom + view.y;
  const inside = left >= 0 && top >= 0 && left + box.width * view.zoom <= screen.width && top + box.height * view.zoom <= screen.height;
  if (inside) return view;
  return {
    x: screen.width / 2 - (box.x + box.width / 2) * view.zoom,
    y: screen.height / 2 - (box.y + box.height / 2) * view.zoom,
    zoom: view.zoom,
  };
}
