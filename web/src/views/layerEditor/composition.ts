// The editor's document: layers over a canvas, the lasso, free strokes and guides, with a bounded undo history
// and the hand-over records shared with the canvas page.

import type { MediaReference } from "../../bridge/workRecords";
import type { Point } from "./regionField";

export const MAX_LAYERS = 24;
export const UNDO_DEPTH = 40;
const MAX_CANVAS_SIDE = 4096;
const MAX_LAYER_SIDE = 32768;
const DEFAULT_CANVAS_SIDE = 1024;

export const BLEND_MODES = [
  "normal",
  "multiply",
  "screen",
  "overlay",
  "darken",
  "lighten",
  "color-dodge",
  "color-burn",
  "hard-light",
  "soft-light",
  "difference",
  "exclusion",
  "hue",
  "saturation",
  "color",
  "luminosity",
] as const;
export type BlendMode = (typeof BLEND_MODES)[number];

// The names a user of image editors knows the blend modes by; the stored value stays the CSS keyword.
export const BLEND_MODE_NAMES: Record<BlendMode, string> = {
  normal: "正常",
  multiply: "正片叠底",
  screen: "滤色",
  overlay: "叠加",
  darken: "变暗",
  lighten: "变亮",
  "color-dodge": "颜色减淡",
  "color-burn": "颜色加深",
  "hard-light": "强光",
  "soft-light": "柔光",
  difference: "差值",
  exclusion: "排除",
  hue: "色相",
  saturation: "饱和度",
  color: "颜色",
  luminosity: "明度",
};

export interface Stroke {
  id: string;
  points: Point[];
  color: string;
  size: number;
  // The layer size the stroke was drawn at, so it scales with the layer.
  layerWidth: number;
  layerHeight: number;
}

export interface Adjustments {
  brightness: number;
  contrast: number;
  saturation: number;
}

export interface LayerStyle {
  shadow: boolean;
  stroke: string | null;
  overlay: string | null;
}

export interface EditorLayer {
  id: string;
  name: string;
  reference: MediaReference;
  // Centre position and drawn size in canvas pixels.
  x: number;
  y: number;
  width: number;
  height: number;
  rotation: number;
  flipX: boolean;
  flipY: boolean;
  opacity: number;
  visible: boolean;
  blendMode: BlendMode;
  adjustments: Adjustments;
  style: LayerStyle;
  maskEnabled: boolean;
  maskStrokes: Stroke[];
  paintStrokes: Stroke[];
  groupId?: string;
  paintOnly?: boolean;
  expansionSourceLayerIds?: string[];
}

export interface Guide {
  axis: "horizontal" | "vertical";
  position: number;
}

export interface Composition {
  width: number;
  height: number;
  layers: EditorLayer[];
  selection?: Point[];
  strokes: Stroke[];
  guides: Guide[];
}

export const NEUTRAL_ADJUSTMENTS: Adjustments = { brightness: 100, contrast: 100, saturation: 100 };
const PLAIN_STYLE: LayerStyle = { shadow: false, stroke: null, overlay: null };

let idCounter = 0;
export function newId(prefix: string): string {
  idCounter += 1;
  return `${prefix}-${Date.now().toString(36)}-${idCounter}`;
}

function clampSide(value: unknown, limit: number, fallback: number): number {
  return typeof value === "number" && Number.isFinite(value) ? Math.min(limit, Math.max(1, Math.round(value))) : fallback;
}

// A layer that covers the canvas with a picture of the given natural size, fitted inside it.
export function imageLayer(reference: MediaReference, naturalWidth: number, naturalHeight: number, canvas: { width: number; height: number }): EditorLayer {
  const scale = Math.min(1, canvas.width / naturalWidth, canvas.height / naturalHeight);
  return {
    id: newId("layer"),
    name: reference.name,
    reference,
    x: canvas.width / 2,
    y: canvas.height / 2,
    width: naturalWidth * scale,
    height: naturalHeight * scale,
    rotation: 0,
    flipX: false,
    flipY: false,
    opacity: 1,
    visible: true,
    blendMode: "normal",
    adjustments: { ...NEUTRAL_ADJUSTMENTS },
    style: { ...PLAIN_STYLE },
    maskEnabled: false,
    maskStrokes: [],
    paintStrokes: [],
  };
}

// A stored composition read back: sizes limited, unknown blend modes made normal, layers without a picture
// dropped, at most 24 layers kept.
export function loadComposition(stored: unknown): Composition | null {
  if (!stored || typeof stored !== "object") return null;
  const record = stored as Partial<Composition>;
  const layers = (Array.isArray(record.layers) ? record.layers : [])
    .filter((layer): layer is EditorLayer => !!layer && typeof layer === "object" && !!(layer as EditorLayer).reference?.path)
    .slice(0, MAX_LAYERS)
    .map((layer) => ({
      ...layer,
      width: clampSide(layer.width, MAX_LAYER_SIDE, 1),
      height: clampSide(layer.height, MAX_LAYER_SIDE, 1),
      blendMode: BLEND_MODES.includes(layer.blendMode) ? layer.blendMode : "normal",
      opacity: typeof layer.opacity === "number" ? Math.min(1, Math.max(0, layer.opacity)) : 1,
      visible: layer.visible !== false,
      adjustments: { ...NEUTRAL_ADJUSTMENTS, ...layer.adjustments },
      style: { ...PLAIN_STYLE, ...layer.style },
      maskStrokes: layer.maskStrokes ?? [],
      paintStrokes: layer.paintStrokes ?? [],
    }));
  return {
    width: clampSide(record.width, MAX_CANVAS_SIDE, DEFAULT_CANVAS_SIDE),
    height: clampSide(record.height, MAX_CANVAS_SIDE, DEFAULT_CANVAS_SIDE),
    layers,
    selection: Array.isArray(record.selection) ? record.selection : undefined,
    strokes: Array.isArray(record.strokes) ? record.strokes : [],
    guides: Array.isArray(record.guides) ? record.guides : [],
  };
}

export interface History {
  past: Composition[];
  present: Composition;
  future: Composition[];
}

export function startHistory(present: Composition): History {
  return { past: [], present, future: [] };
}

// Keeps the last 40 states to return to.
export function commit(history: History, next: Composition): History {
  if (next === history.present) return history;
  return { past: [...history.past, history.present].slice(-UNDO_DEPTH), present: next, future: [] };
}

export function undo(history: History): History {
  const previous = history.past[history.past.length - 1];
  if (!previous) return history;
  return { past: history.past.slice(0, -1), present: previous, future: [history.present, ...history.future] };
}

export function redo(history: History): History {
  const [next, ...rest] = history.future;
  if (!next) return history;
  return { past: [...history.past, history.present].slice(-UNDO_DEPTH), present: next, future: rest };
}

export function updateLayer(composition: Composition, id: string, change: Partial<EditorLayer>): Composition {
  return { ...composition, layers: composition.layers.map((layer) => (layer.id === id ? { ...layer, ...change } : layer)) };
}

// Inserts layers right above the one with `belowId` (on top when it is missing). Above a grouped layer they join
// its group, so a group's members stay next to each other.
export function insertAbove(composition: Composition, belowId: string | null, added: EditorLayer[]): Composition {
  const at = composition.layers.findIndex((layer) => layer.id === belowId);
  const groupId = composition.layers[at]?.groupId;
  const layers = [...composition.layers];
  layers.splice(at < 0 ? layers.length : at + 1, 0, ...(groupId ? added.map((layer) => ({ ...layer, groupId })) : added));
  return { ...composition, layers };
}

export function duplicateLayer(composition: Composition, id: string): Composition {
  const layer = composition.layers.find((candidate) => candidate.id === id);
  if (!layer || composition.layers.length >= MAX_LAYERS) return composition;
  return insertAbove(composition, id, [{ ...layer, id: newId("layer"), name: layer.name }]);
}

// Deleting an expansion result while nothing else shows brings back the layers it was made from.
export function removeLayer(composition: Composition, id: string): Composition {
  const removed = composition.layers.find((layer) => layer.id === id);
  if (!removed) return composition;
  const rest = composition.layers.filter((layer) => layer.id !== id);
  const sources = removed.expansionSourceLayerIds ?? [];
  const restore = sources.length > 0 && !rest.some((layer) => layer.visible);
  return { ...composition, layers: restore ? rest.map((layer) => (sources.includes(layer.id) ? { ...layer, visible: true } : layer)) : rest };
}

export function anyVisible(composition: Composition): boolean {
  return composition.layers.some((layer) => layer.visible && layer.opacity > 0);
}

// A canvas point in the layer's own pixels (natural size w × h), through its position, rotation and flips.
export function canvasToLayerPixel(layer: EditorLayer, naturalWidth: number, naturalHeight: number, point: Point): Point {
  const angle = (-layer.rotation * Math.PI) / 180;
  const dx = point.x - layer.x;
  const dy = point.y - layer.y;
  let u = dx * Math.cos(angle) - dy * Math.sin(angle);
  let v = dx * Math.sin(angle) + dy * Math.cos(angle);
  if (layer.flipX) u = -u;
  if (layer.flipY) v = -v;
  return { x: (u / layer.width + 0.5) * naturalWidth, y: (v / layer.height + 0.5) * naturalHeight };
}

// Moves every layer, the lasso, the free strokes and the guides by the same offset (a crop that moves the origin);
// guides left outside the new canvas go.
export function cropComposition(composition: Composition, frame: { x: number; y: number; width: number; height: number }): Composition {
  const shift = <T extends Point>(point: T): T => ({ ...point, x: point.x - frame.x, y: point.y - frame.y });
  return {
    ...composition,
    width: frame.width,
    height: frame.height,
    layers: composition.layers.map((layer) => ({ ...layer, x: layer.x - frame.x, y: layer.y - frame.y })),
    selection: composition.selection?.map(shift),
    strokes: composition.strokes.map((stroke) => ({ ...stroke, points: stroke.points.map(shift) })),
    guides: composition.guides
      .map((guide) => ({ ...guide, position: guide.position - (guide.axis === "vertical" ? frame.x : frame.y) }))
      .filter((guide) => guide.position >= 0 && guide.position <= (guide.axis === "vertical" ? frame.width : frame.height)),
  };
}

// The hand-over with the canvas page.
export const TARGET_KEY = "vl-layer-editor-target";
export const RESULT_KEY = "vl-layer-editor-result";
export const COMPLETE_EVENT = "velmora:layer-editor-complete";

export interface EditorTarget {
  projectId: string;
  nodeId: string;
  reference: MediaReference;
  composition?: Composition;
}

export interface EditorResult {
  projectId: string;
  nodeId: string;
  reference: MediaReference;
  composition: Composition;
}

export function readTarget(stored: unknown): EditorTarget | null {
  if (!stored || typeof stored !== "object") return null;
  const target = stored as Partial<EditorTarget>;
  if (typeof target.projectId !== "string" || typeof target.nodeId !== "string" || !target.reference?.path) return null;
  return { projectId: target.projectId, nodeId: target.nodeId, reference: target.reference, composition: target.composition };
}

// A transparent layer over the whole canvas that only carries brush strokes, so a doodle stays apart from the
// pictures under it.
export function doodleLayer(reference: MediaReference, canvas: { width: number; height: number }): EditorLayer {
  return { ...imageLayer(reference, canvas.width, canvas.height, canvas), name: reference.name, paintOnly: true };
}

// Where a local edit's merged picture goes. Over an image layer: a copy of it with the merged picture and no brush
// strokes right above it, the edited layer hidden. From a doodle layer (whose edit worked on the whole canvas): a
// new canvas-size layer on top of all, every other layer hidden. The lasso is dropped either way.
export function placeLocalEdit(composition: Composition, editedId: string, merged: MediaReference, newLayerId: string): Composition {
  const edited = composition.layers.find((layer) => layer.id === editedId);
  if (!edited) return composition;
  if (edited.paintOnly) {
    const result = { ...imageLayer(merged, composition.width, composition.height, composition), id: newLayerId };
    return { ...composition, layers: [...composition.layers.map((layer) => ({ ...layer, visible: false })), result], selection: undefined };
  }
  const copy: EditorLayer = { ...edited, id: newLayerId, name: merged.name, reference: merged, paintStrokes: [], visible: true };
  return { ...insertAbove(updateLayer(composition, editedId, { visible: false }), editedId, [copy]), selection: undefined };
}
