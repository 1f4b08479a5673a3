// Pictures in and out of the editor: local files read through the media server (which lets the page read their
// pixels), canvases as typed arrays, and composed PNGs stored as references.

import { sendCanvasComposite } from "../../bridge/composites";
import { localMediaUrl } from "../../bridge/media";
import type { MediaReference } from "../../bridge/workRecords";
import type { Pixels } from "./pixels";

const READ_TIMEOUT_MS = 20_000;
const MAX_READ_PIXELS = 40_000_000;

export function loadPicture(reference: MediaReference): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    // The media server answers our origin with CORS, so the canvas stays readable.
    image.crossOrigin = "anonymous";
    const timer = window.setTimeout(() => {
      image.src = "";
      reject(new Error(`读取“${reference.name}”超时。`));
    }, READ_TIMEOUT_MS);
    image.onload = () => {
      window.clearTimeout(timer);
      if (image.naturalWidth * image.naturalHeight > MAX_READ_PIXELS) reject(new Error(`“${reference.name}”超过 4000 万像素，请缩小后重试。`));
      else resolve(image);
    };
    image.onerror = () => {
      window.clearTimeout(timer);
      reject(new Error(`无法读取“${reference.name}”。请检查文件或重新添加。`));
    };
    image.src = localMediaUrl(reference.path);
  });
}

export function newCanvas(width: number, height: number): HTMLCanvasElement {
  const canvas = document.createElement("canvas");
  canvas.width = Math.max(1, Math.round(width));
  canvas.height = Math.max(1, Math.round(height));
  return canvas;
}

export function context2d(canvas: HTMLCanvasElement): CanvasRenderingContext2D {
  const context = canvas.getContext("2d", { willReadFrequently: true });
  if (!context) throw new Error("画布不可用。");
  return context;
}

export function pixelsOf(canvas: HTMLCanvasElement): Pixels {
  const data = context2d(canvas).getImageData(0, 0, canvas.width, canvas.height);
  return { width: data.width, height: data.height, data: data.data };
}

// A source drawn at the given size, smoothing optional (maps must keep their flat colours).
export function drawnPixels(source: CanvasImageSource, width: number, height: number, smoothing = true): Pixels {
  const canvas = newCanvas(width, height);
  const context = context2d(canvas);
  context.imageSmoothingEnabled = smoothing;
  context.drawImage(source, 0, 0, width, height);
  return pixelsOf(canvas);
}

export function canvasOf(pixels: Pixels): HTMLCanvasElement {
  const canvas = newCanvas(pixels.width, pixels.height);
  context2d(canvas).putImageData(new ImageData(new Uint8ClampedArray(pixels.data), pixels.width, pixels.height), 0, 0);
  return canvas;
}

export async function saveCanvasPng(canvas: HTMLCanvasElement, name: string): Promise<MediaReference> {
  const png = await new Promise<Blob>((resolve, reject) =>
    canvas.toBlob((blob) => (blob ? resolve(blob) : reject(new Error("画布不可用。"))), "image/png"),
  );
  return sendCanvasComposite(new Uint8Array(await png.arrayBuffer()), name);
}

// A picture on a filled background of the frame's size, placed at (x, y).
export function framed(source: CanvasImageSource, frameWidth: number, frameHeight: number, x: number, y: number, fill: string): HTMLCanvasElement {
  const canvas = newCanvas(frameWidth, frameHeight);
  const context = context2d(canvas);
  context.fillStyle = fill;
  context.fillRect(0, 0, frameWidth, frameHeight);
  context.drawImage(source, x, y);
  return canvas;
}

// One byte per pixel (0 or 255) as an opaque grey picture.
export function maskCanvas(width: number, height: number, mask: Uint8Array): HTMLCanvasElement {
  const data = new Uint8ClampedArray(width * height * 4);
  for (let i = 0; i < mask.length; i++) data.set([mask[i], mask[i], mask[i], 255], i * 4);
  return canvasOf({ width, height, data });
}
