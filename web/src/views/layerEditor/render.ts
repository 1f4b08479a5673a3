// Drawing the composition: each layer's picture with its brush strokes and eraser mask, then placed on the
// canvas with its transform, opacity, blend mode, adjustments and style.

import type { Composition, EditorLayer, Stroke } from "./composition";
import { context2d, newCanvas } from "./pictures";

// Pictures by file path: duplicated layers share theirs.
export type PictureSet = ReadonlyMap<string, HTMLImageElement | HTMLCanvasElement>;

export function naturalSize(picture: HTMLImageElement | HTMLCanvasElement): { width: number; height: number } {
  return picture instanceof HTMLImageElement ? { width: picture.naturalWidth, height: picture.naturalHeight } : { width: picture.width, height: picture.height };
}

export function drawStroke(context: CanvasRenderingContext2D, stroke: Stroke, scaleX: number, scaleY: number): void {
  if (stroke.points.length === 0) return;
  context.save();
  context.strokeStyle = stroke.color;
  context.fillStyle = stroke.color;
  context.lineWidth = stroke.size * Math.max(scaleX, scaleY);
  context.lineCap = "round";
  context.lineJoin = "round";
  context.beginPath();
  const [first, ...rest] = stroke.points;
  context.moveTo(first.x * scaleX, first.y * scaleY);
  if (rest.length === 0) context.lineTo(first.x * scaleX + 0.01, first.y * scaleY);
  for (const point of rest) context.lineTo(point.x * scaleX, point.y * scaleY);
  context.stroke();
  context.restore();
}

// The layer in its own pixels: picture, brush strokes (except the ones left out), eraser strokes cut away.
export function layerBitmap(layer: EditorLayer, picture: HTMLImageElement | HTMLCanvasElement, leaveOut: ReadonlySet<string> = new Set()): HTMLCanvasElement {
  const { width, height } = naturalSize(picture);
  const canvas = newCanvas(width, height);
  const context = context2d(canvas);
  context.drawImage(picture, 0, 0);
  for (const stroke of layer.paintStrokes) {
    if (!leaveOut.has(stroke.id)) drawStroke(context, stroke, width / stroke.layerWidth, height / stroke.layerHeight);
  }
  if (layer.maskEnabled && layer.maskStrokes.length > 0) {
    context.globalCompositeOperation = "destination-out";
    for (const stroke of layer.maskStrokes) drawStroke(context, { ...stroke, color: "#000" }, width / stroke.layerWidth, height / stroke.layerHeight);
    context.globalCompositeOperation = "source-over";
  }
  if (layer.style.overlay) {
    context.globalCompositeOperation = "source-atop";
    context.fillStyle = layer.style.overlay;
    context.fillRect(0, 0, width, height);
    context.globalCompositeOperation = "source-over";
  }
  return canvas;
}

function adjustmentFilter(layer: EditorLayer): string {
  const { brightness, contrast, saturation } = layer.adjustments;
  return `brightness(${brightness}%) contrast(${contrast}%) saturate(${saturation}%)`;
}

export function drawLayer(context: CanvasRenderingContext2D, layer: EditorLayer, bitmap: HTMLCanvasElement): void {
  context.save();
  context.globalAlpha = layer.opacity;
  context.globalCompositeOperation = layer.blendMode === "normal" ? "source-over" : layer.blendMode;
  context.filter = adjustmentFilter(layer);
  if (layer.style.shadow) {
    context.shadowColor = "rgba(0, 0, 0, 0.45)";
    context.shadowBlur = 18;
    context.shadowOffsetY = 8;
  }
  context.translate(layer.x, layer.y);
  context.rotate((layer.rotation * Math.PI) / 180);
  context.scale(layer.flipX ? -1 : 1, layer.flipY ? -1 : 1);
  context.drawImage(bitmap, -layer.width / 2, -layer.height / 2, layer.width, layer.height);
  if (layer.style.stroke) {
    context.shadowColor = "transparent";
    context.filter = "none";
    context.strokeStyle = layer.style.stroke;
    context.lineWidth = 4;
    context.strokeRect(-layer.width / 2, -layer.height / 2, layer.width, layer.height);
  }
  context.restore();
}

export interface RenderOptions {
  // Layers to leave out (a doodle layer while its doodle is being turned into an object).
  skip?: ReadonlySet<string>;
  background?: string;
  withFreeStrokes?: boolean;
}

export function renderComposition(composition: Composition, pictures: PictureSet, options: RenderOptions = {}): HTMLCanvasElement {
  const canvas = newCanvas(composition.width, composition.height);
  const context = context2d(canvas);
  if (options.background) {
    context.fillStyle = options.background;
    context.fillRect(0, 0, canvas.width, canvas.height);
  }
  for (const layer of composition.layers) {
    if (!layer.visible || layer.opacity <= 0 || options.skip?.has(layer.id)) continue;
    const picture = pictures.get(layer.reference.path);
    if (picture) drawLayer(context, layer, layerBitmap(layer, picture));
  }
  if (options.withFreeStrokes !== false) for (const stroke of composition.strokes) drawStroke(context, stroke, 1, 1);
  return canvas;
}
