// Local media: inspection, previews, saved frames and composites, pasted images, documents and the legacy
// works library.

import { call, requireDesktop } from "../pageCommands";
import type { LibraryImportPreview, LibraryImportResult, MediaReference, PromptDocuments } from "../workRecords";

export async function inspectMedia(paths: readonly string[], maxVideoSizeMb?: number): Promise<MediaReference[]> {
  if (paths.length === 0) return [];
  return call<MediaReference[]>("inspect_media", maxVideoSizeMb === undefined ? { paths } : { paths, maxVideoSizeMb });
}

export const PROMPT_DOCUMENTS_NEED_DESKTOP = "浏览器预览暂不支持读取 DOCX、PDF 或 Excel，请使用桌面安装版。";

export async function readPromptDocuments(paths: readonly string[]): Promise<PromptDocuments> {
  requireDesktop(PROMPT_DOCUMENTS_NEED_DESKTOP);
  return call<PromptDocuments>("read_prompt_documents", { paths });
}

// A path the web view can play.
export function ensureVideoPreview(videoPath: string): Promise<string> {
  return call<string>("ensure_video_preview", { videoPath });
}

export function saveVideoReverseFrame(dataUrl: string, name: string): Promise<MediaReference> {
  return call<MediaReference>("save_video_reverse_frame", { dataUrl, name });
}

export function saveCanvasCompositeImage(dataUrl: string, name: string): Promise<MediaReference> {
  return call<MediaReference>("save_canvas_composite_image", { dataUrl, name });
}

// Only the pasted images travel, each with its name or a numbered one (counting images only).
export async function importClipboardImages(files: Iterable<File>): Promise<MediaReference[]> {
  const images = [...files].filter((file) => file.type.startsWith("image/"));
  if (images.length === 0) return [];
  const sent = await Promise.all(
    images.map(async (file, index) => ({
      name: file.name || `粘贴图片-${index + 1}`,
      bytes: Array.from(new Uint8Array(await file.arrayBuffer())),
    })),
  );
  return call<MediaReference[]>("import_clipboard_images", { files: sent });
}

export const LIBRARY_IMPORT_NEEDS_DESKTOP = "作品库导入需要在桌面应用中运行。";

export async function inspectLibraryImport(path: string): Promise<LibraryImportPreview> {
  requireDesktop(LIBRARY_IMPORT_NEEDS_DESKTOP);
  return call<LibraryImportPreview>("inspect_library_import", { path });
}

export async function importLibraryRecords(path: string): Promise<LibraryImportResult> {
  requireDesktop(LIBRARY_IMPORT_NEEDS_DESKTOP);
  return call<LibraryImportResult>("import_library_records", { path });
}
