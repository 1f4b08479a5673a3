// Guides: horizontal and vertical lines across the canvas that a moved layer's edges and centre snap to.

import type { Composition, EditorLayer, Guide } from "./composition";

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

// A new guide through the middle of the canvas, where the user then drags it.
export function addGuide(composition: Composition, axis: Guide["axis"]): Composition {
  const position = Math.round((axis === "vertical" ? composition.width : composition.height) / 2);
  return { ...composition, guides: [...composition.guides, { axis, position }] };
}

// A guide dragged off the canvas goes away; one kept lands on a whole pixel.
export function moveGuide(composition: Composition, index: number, position: number): Composition {
  const guide = composition.guides[index];
  if (!guide || !Number.isFinite(position)) return composition;
  const limit = guide.axis === "vertical" ? composition.width : composition.height;
  if (position < 0 || position > limit) return removeGuide(composition, index);
  const guides = composition.guides.map((entry, at) => (at === index ? { ...entry, position: Math.round(position) } : entry));
  return { ...composition, guides };
}

export function removeGuide(composition: Composition, index: number): Composition {
  if (!composition.guides[index]) return composition;
  return { ...composition, guides: composition.guides.filter((_, at) => at !== index) };
}

// The upright box around a layer as drawn, rotation included.
function layerBox(layer: Pick<EditorLayer, "x" | "y" | "width" | "height" | "rotation">): Box {
  const angle = (layer.rotation * Math.PI) / 180;
  const cos = Math.abs(Math.cos(angle));
  const sin = Math.abs(Math.sin(angle));
  const halfWidth = (layer.width * cos + layer.height * sin) / 2;
  const halfHeight = (layer.width * sin + layer.height * cos) / 2;
  return { left: layer.x - halfWidth, top: layer.y - halfHeight, right: layer.x + halfWidth, bottom: layer.y + halfHeight };
}

// The upright box around several layers (a group moving together).
export function boxAround(layers: readonly Pick<EditorLayer, "x" | "y" | "width" | "height" | "rotation">[]): Box | null {
  if (layers.length === 0) return null;
  const boxes = layers.map(layerBox);
  return {
    left: Math.min(...boxes.map((box) => box.left)),
    top: Math.min(...boxes.map((box) => box.top)),
    right: Math.max(...boxes.map((box) => box.right)),
    bottom: Math.max(...boxes.map((box) => box.bottom)),
  };
}

function nearestPull(edges: number[], lines: number[], reach: number): number {
  let best = 0;
  let bestDistance = Number.POSITIVE_INFINITY;
  for (const line of lines) {
    for (const edge of edges) {
      const distance = Math.abs(line - edge);
      if (distance <= reach && distance < bestDistance) {
        best = line - edge;
        bestDistance = distance;
      }
    }
  }
  return best;
}

// The extra shift that brings the box's nearest edge or centre onto a guide within `reach` canvas pixels, per
// axis; vertical guides pull sideways, horizontal ones up and down.
export function snapToGuides(box: Box, guides: readonly Guide[], reach: number): { dx: number; dy: number } {
  const vertical = guides.filter((guide) => guide.axis === "vertical").map((guide) => guide.position);
  const horizontal = guides.filter((guide) => guide.axis === "horizontal").map((guide) => guide.position);
  return {
    dx: nearestPull([box.left, (box.left + box.right) / 2, box.right], vertical, reach),
    dy: nearestPull([box.top, (box.top + box.bottom) / 2, box.bottom], horizontal, reach),
  };
}
