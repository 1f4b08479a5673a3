// The geometry of the timeline view: zoom, ruler marks, lane width and where a clip is drawn.

import { clipLength, type EditorClip } from "./editorProject";

export const MIN_ZOOM = 32;
export const MAX_ZOOM = 220;
export const ZOOM_STEP = 4;
export const DEFAULT_ZOOM = 84;
export const TRACK_HEAD_WIDTH = 112;
export const MIN_CLIP_WIDTH = 12;

export function stepZoom(zoom: number, steps: number): number {
  return Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, zoom + steps * ZOOM_STEP));
}

export function rulerStep(zoom: number): number {
  return zoom >= 100 ? 1 : zoom >= 55 ? 2 : 5;
}

export function laneWidth(duration: number, zoom: number): number {
  return Math.max(960, Math.ceil((duration + 4) * zoom));
}

export function rulerMarks(duration: number, zoom: number): number[] {
  const step = rulerStep(zoom);
  const last = laneWidth(duration, zoom) / zoom;
  return Array.from({ length: Math.floor(last / step) + 1 }, (_, i) => i * step);
}

export function clipBox(clip: EditorClip, zoom: number): { left: number; width: number } {
  return { left: clip.timelineStart * zoom, width: Math.max(MIN_CLIP_WIDTH, clipLength(clip) * zoom) };
}
