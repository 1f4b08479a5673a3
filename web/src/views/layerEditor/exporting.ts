// Finishing and saving: the composition as PNG for the canvas, or exported in the format the user picks.

import { saveDialog, writeFile } from "../../bridge/shell";
import type { Composition } from "./composition";
import { newCanvas, context2d } from "./pictures";

export type ExportFormat = "png" | "jpeg" | "webp" | "svg";

export const EXPORT_FORMATS: readonly { id: ExportFormat; label: string; extension: string; mime: string }[] = [
  { id: "png", label: "PNG", extension: "png", mime: "image/png" },
  { id: "jpeg", label: "JPEG", extension: "jpg", mime: "image/jpeg" },
  { id: "webp", label: "WebP", extension: "webp", mime: "image/webp" },
  { id: "svg", label: "SVG", extension: "svg", mime: "image/svg+xml" },
];

export const WEBP_UNSUPPORTED = "当前运行环境不支持 WebP 导出，请改用 PNG、JPEG 或 SVG。 ";
const JPEG_QUALITY = 0.92;

export function finishName(now: number): string {
  return `图层编辑-${now}`;
}

function dataUrlBytes(dataUrl: string): Uint8Array {
  const binary = atob(dataUrl.slice(dataUrl.indexOf(",") + 1));
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

export function svgDocument(composition: Pick<Composition, "width" | "height">, pngDataUrl: string): string {
  const { width, height } = composition;
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}" viewBox="0 0 ${width} ${height}">` +
    `<image href="${pngDataUrl}" x="0" y="0" width="${width}" height="${height}"/></svg>`
  );
}

// The file's bytes, or the refusal text when the web view cannot write the format.
export function exportBytes(rendered: HTMLCanvasElement, composition: Composition, format: ExportFormat): Uint8Array | string {
  switch (format) {
    case "png":
      return dataUrlBytes(rendered.toDataURL("image/png"));
    case "jpeg": {
      // JPEG has no transparency: the picture goes on white.
      const flat = newCanvas(rendered.width, rendered.height);
      const context = context2d(flat);
      context.fillStyle = "#ffffff";
      context.fillRect(0, 0, flat.width, flat.height);
      context.drawImage(rendered, 0, 0);
      return dataUrlBytes(flat.toDataURL("image/jpeg", JPEG_QUALITY));
    }
    case "webp": {
      const url = rendered.toDataURL("image/webp");
      return url.startsWith("data:image/webp") ? dataUrlBytes(url) : WEBP_UNSUPPORTED;
    }
    case "svg":
      return new TextEncoder().encode(svgDocument(composition, rendered.toDataURL("image/png")));
  }
}

// The written path, null when the user cancelled, or the refusal text.
export async function exportComposition(rendered: HTMLCanvasElement, composition: Composition, format: ExportFormat): Promise<{ path: string } | { refusal: string } | null> {
  const bytes = exportBytes(rendered, composition, format);
  if (typeof bytes === "string") return { refusal: bytes };
  const chosen = EXPORT_FORMATS.find((entry) => entry.id === format)!;
  const path = await saveDialog({
    title: "保存图层编辑图片",
    defaultPath: `Velmora-图层编辑.${chosen.extension}`,
    filters: [{ name: chosen.label, extensions: [chosen.extension] }],
  });
  if (path === null) return null;
  await writeFile(path, bytes);
  return { path };
}
