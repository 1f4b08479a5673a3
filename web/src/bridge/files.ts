// Commands that go through the program's file dialogs: what a save dialog offers as a name, the package export
// and import, the copies written where the user chooses, and the pickers in front of media inspection.

import { firstCodePoints, trimText } from "../lib/text";
import {
  LIBRARY_IMPORT_NEEDS_DESKTOP,
  PROMPT_DOCUMENTS_NEED_DESKTOP,
  inspectMedia,
  readPromptDocuments,
} from "./commands/media";
import { call, requireDesktop } from "./pageCommands";
import { openDialog, saveDialog, type DialogFilter } from "./shell";
import type { JsonValue, MediaReference, PromptDocuments, VideoTask } from "./workRecords";

// Whether a default name may end in dots and spaces.
export const TrailingDots = { Remove: "remove", Keep: "keep" } as const;
export type TrailingDots = (typeof TrailingDots)[keyof typeof TrailingDots];

const MAX_NAME_LENGTH = 80;

const NOT_IN_FILE_NAMES = new Set('<>:"/\\|?*');
const LAST_CONTROL_CHARACTER = 0x1f;

// The name a save dialog offers: characters no file name may hold become "-", then trimmed and cut.
export function pageFileName(text: string, fallback: string, trailing: TrailingDots): string {
  let name = text.replace(/./gsu, (character) =>
    NOT_IN_FILE_NAMES.has(character) || character.charCodeAt(0) <= LAST_CONTROL_CHARACTER ? "-" : character,
  );
  if (trailing === TrailingDots.Remove) name = name.replace(/[. ]+$/, "");
  return firstCodePoints(trimText(name), MAX_NAME_LENGTH) || fallback;
}

const PROJECT_PACKAGE_FILTER: DialogFilter = { name: "Velmora AI 项目数据包", extensions: ["zip"] };

function chosenPaths(choice: string | string[] | null): string[] {
  if (choice === null) return [];
  return Array.isArray(choice) ? choice : [choice];
}

// The package path, or null when the user cancelled.
export async function exportCanvasProjects(projects: JsonValue[], now = new Date()): Promise<string | null> {
  const destination = await saveDialog({
    defaultPath: `Velmora-AI-Projects-${now.toISOString().slice(0, 10)}.zip`,
    filters: [PROJECT_PACKAGE_FILTER],
  });
  if (destination === null) return null;
  return call<string>("export_canvas_projects", { projects, destination });
}

// All projects after the import, or null when the user cancelled.
export async function importCanvasProjects<T = JsonValue>(): Promise<T[] | null> {
  requireDesktop("浏览器预览暂不支持导入桌面项目数据包，请使用安装版。");
  const [path] = chosenPaths(await openDialog({ multiple: false, filters: [PROJECT_PACKAGE_FILTER] }));
  if (path === undefined) return null;
  return call<T[]>("import_canvas_projects", { path });
}

const idPrefix = (id: string) => firstCodePoints(id, 8);

// The written path, or null when the user cancelled.
export async function downloadTaskCopy(task: Pick<VideoTask, "id" | "title">): Promise<string | null> {
  const name = pageFileName(task.title, "Velmora AI 成片", TrailingDots.Remove);
  const destination = await saveDialog({
    title: "保存成片",
    defaultPath: `${name}-${idPrefix(task.id)}.mp4`,
    filters: [{ name: "MP4 视频", extensions: ["mp4"] }],
  });
  if (destination === null) return null;
  return call<string>("download_task_copy", { id: task.id, destination });
}

function splitExtension(fileName: string): [stem: string, extension: string] {
  const dot = fileName.lastIndexOf(".");
  return dot > 0 ? [fileName.slice(0, dot), fileName.slice(dot + 1)] : [fileName, ""];
}

// An extension the save dialog can offer as its filter: a short run of ASCII letters and digits after the
// last dot, lower-cased, so "PHOTO.PNG" is offered as png and a remote path's query never becomes one.
const OFFERED_EXTENSION = /\.([A-Za-z0-9]{1,10})$/;

function mediaExtension(reference: MediaReference): string {
  const found = OFFERED_EXTENSION.exec(reference.name) ?? OFFERED_EXTENSION.exec(reference.path.split(/[?#]/)[0] ?? "");
  if (found) return found[1]!.toLowerCase();
  if (reference.kind === "image") return "jpg";
  return reference.kind === "audio" ? "mp3" : "mp4";
}

// What a saved result is offered as: the work's or node's title (else the reference's alias or name), the start
// of the reference's id and its extension.
export function resultFileName(reference: MediaReference, title = ""): string {
  const alias = trimText(reference.alias ?? "");
  const base = trimText(title) || alias || splitExtension(reference.name)[0];
  return `${pageFileName(base, "Velmora AI 结果", TrailingDots.Remove)}-${idPrefix(reference.id)}.${mediaExtension(reference)}`;
}

// The written path, or null when the user cancelled. A caller that knows a better name (the works library
// names a copy after its work) offers it instead of the reference's own.
export async function copyMediaReference(reference: MediaReference, offeredName?: string): Promise<string | null> {
  const name = offeredName ?? resultFileName(reference);
  const extension = splitExtension(name)[1];
  const destination = await saveDialog({
    title: "保存结果",
    defaultPath: name,
    filters: [{ name: "媒体文件", extensions: [extension] }],
  });
  if (destination === null) return null;
  return call<string>("copy_media_reference", { reference, destination });
}

// The archive path, or null when there was nothing to save or the user cancelled.
export async function downloadMediaReferencesArchive(
  references: MediaReference[],
  archiveName: string,
): Promise<string | null> {
  if (references.length === 0) return null;
  const destination = await saveDialog({
    title: "保存详情页图片",
    defaultPath: pageFileName(archiveName, "Velmora AI 详情页图片", TrailingDots.Keep) + ".zip",
    filters: [{ name: "ZIP 压缩包", extensions: ["zip"] }],
  });
  if (destination === null) return null;
  return call<string>("download_media_references_archive", { references, destination });
}

// ---- pickers in front of inspection ----

const IMAGE_EXTENSIONS = ["jpg", "jpeg", "png", "webp"];
const LARGE_VIDEO_LIMIT_MB = 100;
const PICKED_VIDEO_LIMIT_MB = 2048;

export interface MediaPickerOptions {
  mode: string; // the draft's mode: image-to-video takes images only
  multiple: boolean;
  maxVideoSizeMb?: number;
}

export function mediaPickerFilter(mode: string, maxVideoSizeMb?: number): DialogFilter {
  if (mode === "i2v") return { name: "图片", extensions: IMAGE_EXTENSIONS };
  const extensions =
    maxVideoSizeMb === LARGE_VIDEO_LIMIT_MB
      ? [...IMAGE_EXTENSIONS, "mp4", "mov", "m4v", "mp3", "wav", "m4a", "aac"]
      : [...IMAGE_EXTENSIONS, "mp4", "mp3", "wav"];
  return { name: "支持的素材", extensions };
}

// The inspected references of the chosen files; none when the user cancelled.
export async function pickMedia(options: MediaPickerOptions): Promise<MediaReference[]> {
  const choice = await openDialog({
    multiple: options.multiple,
    filters: [mediaPickerFilter(options.mode, options.maxVideoSizeMb)],
  });
  return inspectMedia(chosenPaths(choice), options.maxVideoSizeMb);
}

// One MP4 video, or null when cancelled or the file is no video.
export async function pickVideo(): Promise<MediaReference | null> {
  const [path] = chosenPaths(await openDialog({ multiple: false, filters: [{ name: "MP4 视频", extensions: ["mp4"] }] }));
  return path === undefined ? null : videoAt(path);
}

// The video at a path the user chose (a pick or a drop), or null when the file is no video.
export async function videoAt(path: string): Promise<MediaReference | null> {
  const [first] = await inspectMedia([path], PICKED_VIDEO_LIMIT_MB);
  return first?.kind === "video" ? first : null;
}

// The documents' text, or null when cancelled.
export async function pickPromptDocuments(): Promise<PromptDocuments | null> {
  requireDesktop(PROMPT_DOCUMENTS_NEED_DESKTOP);
  const paths = chosenPaths(
    await openDialog({
      multiple: true,
      filters: [{ name: "提示词文档", extensions: ["txt", "docx", "pdf", "xls", "xlsx", "xlsm", "xlsb"] }],
    }),
  );
  return paths.length === 0 ? null : readPromptDocuments(paths);
}

// The legacy library folder the user chose, or null when cancelled.
export async function pickLibraryFolder(): Promise<string | null> {
  requireDesktop(LIBRARY_IMPORT_NEEDS_DESKTOP);
  const [path] = chosenPaths(await openDialog({ directory: true, multiple: false }));
  return path ?? null;
}
