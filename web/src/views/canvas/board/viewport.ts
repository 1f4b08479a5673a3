// Zoom and pan of a board. Screen = world × zoom + (x, y); every zoom stays between 0.28 and 1.7.

import type { CanvasNode, Point, Viewport } from "./boardRecords";

export const MIN_ZOOM = 0.28;
export const MAX_ZOOM = 1.7;

export function clampZoom(zoom: number): number {
  if (!Number.isFinite(zoom)) return 1;
  return Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, zoom));
}

// A stored viewport as the board may show it: the same object when its zoom is within bounds.
export function viewportInBounds(viewport: Viewport): Viewport {
  const zoom = clampZoom(viewport.zoom);
  return zoom === viewport.zoom ? viewport : { ...viewport, zoom };
}

// The viewport scaled to `zoom` with the world point under `anchor` (a screen point) kept in place.
export function zoomAround(viewport: Viewport, zoom: number, anchor: Point): Viewport {
  const next = clampZoom(zoom);
  const worldX = (anchor.x - viewport.x) / viewport.zoom;
  const worldY = (anchor.y - viewport.y) / viewport.zoom;
  return { x: anchor.x - worldX * next, y: anchor.y - worldY * next, zoom: next };
}

export function wheelZoom(viewport: Viewport, deltaY: number, pointer: Point): Viewport {
  const exponent = Math.min(0.18, Math.max(-0.18, -0.0018 * deltaY));
  return zoomAround(viewport, viewport.zoom * Math.exp(exponent), pointer);
}

export const ZOOM_OUT_FACTOR = 0.9;
export const ZOOM_IN_FACTOR = 1.1;

const FIT_ROOM_X = 120;
const FIT_ROOM_Y = 110;

// All nodes in view with room around them, centred; the current viewport when there are none.
export function fitNodes(viewport: Viewport, nodes: readonly CanvasNode[], screen: { width: number; height: number }): Viewport {
  if (nodes.length === 0) return viewport;
  const left = Math.min(...nodes.map((node) => node.position.x));
  const top = Math.min(...nodes.map((node) => node.position.y));
  const right = Math.max(...nodes.map((node) => node.position.x + node.width));
  const bottom = Math.max(...nodes.map((node) => node.position.y + node.height));
  const zoom = clampZoom(
    Math.min((screen.width - 2 * FIT_ROOM_X) / Math.max(1, right - left), (screen.height - 2 * FIT_ROOM_Y) / Math.max(1, bottom - top)),
  );
  return {
    x: screen.width / 2 - ((left + right) / 2) * zoom,
    y: screen.height / 2 - ((top + bottom) / 2) * zoom,
    zoom,
  };
}

// Whether two viewports show the same view: a view handed to React Flow comes back through floating point.
export function sameViewport(a: Viewport, b: Viewport): boolean {
  const near = (p: number, q: number, tolerance: number) => Math.abs(p - q) <= tolerance;
  return near(a.x, b.x, 0.01) && near(a.y, b.y, 0.01) && near(a.zoom, b.zoom, 1e-6);
}
