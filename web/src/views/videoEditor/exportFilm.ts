// The export of a cut: the checks, the destination, the render by the program and what becomes of the film.

import { videoEditDefaultExportPath } from "../../bridge/commands/projects";
import {
  onTimelineExportProgress,
  renderTimeline,
  timelineExportSupported,
} from "../../bridge/commands/timelineExport";
import { pageFileName, TrailingDots } from "../../bridge/files";
import { saveDialog } from "../../bridge/shell";
import type { MediaReference } from "../../bridge/workRecords";
import { exportRefusal, type Refusal } from "./editorEdits";
import type { VideoEditProject } from "./editorProject";

export const CANVAS_OUTPUT_KEY = "vl-video-editor-canvas-output";

export const NO_MP4: Refusal = {
  title: "当前系统无法导出 MP4",
  message:
    "请用系统的软件包管理器安装 GStreamer 的 H.264 与 AAC 编码插件（gstreamer1.0-plugins-ugly、gstreamer1.0-libav）后重试。剪辑项目已保存，不会丢失。",
};
export const EXPORT_STOPPED: Refusal = { title: "已停止导出", message: "未完成的视频不会保存。" };
export const EXPORT_FAILED_TITLE = "剪辑导出失败";
export const EXPORT_SAVED_TITLE = "剪辑成片已保存";
export const EXPORT_TO_CANVAS_TEXT = "已生成视频并准备添加到画布素材节点。";

export function exportFileName(projectName: string): string {
  return `${pageFileName(projectName, "Velmora 剪辑", TrailingDots.Remove)}.mp4`;
}

export function exportProgressText(fraction: number): string {
  return `${Math.round(Math.min(1, Math.max(0, fraction)) * 100)}% · 轻量导出按时间线实时合成`;
}

export function filmReference(path: string, projectName: string, size: number, id: string): MediaReference {
  const name = path.split("/").filter(Boolean).at(-1) || `${projectName}.mp4`;
  return { id, name, path, kind: "video", size, alias: null, role: "reference", editHistory: [], previewRequired: false };
}

export type ExportEnd =
  | { kind: "refused"; refusal: Refusal }
  | { kind: "cancelled" }
  | { kind: "stopped" }
  | { kind: "saved"; reference: MediaReference };

// Runs one export to its end; `onProgress` sees the fraction done. Failures of the render reject.
export async function exportFilm(
  project: VideoEditProject,
  options: { toCanvas: boolean; toLocal: boolean },
  onProgress: (fraction: number) => void,
  makeId: () => string,
): Promise<ExportEnd> {
  const refusal = exportRefusal(project, options.toCanvas, options.toLocal);
  if (refusal) return { kind: "refused", refusal };
  if (!(await timelineExportSupported())) return { kind: "refused", refusal: NO_MP4 };
  let path: string | null;
  if (options.toLocal) {
    // The chooser opens in the folder the film would go to without it, not in the program's working directory.
    const defaultPath = await videoEditDefaultExportPath(project.name);
    path = await saveDialog({
      title: "导出剪辑成片",
      defaultPath: exportFileName(project.name),
      startFolder: defaultPath.slice(0, Math.max(defaultPath.lastIndexOf("/"), 0)) || undefined,
      filters: [{ name: "MP4 视频", extensions: ["mp4"] }],
    });
    if (!path) return { kind: "cancelled" };
  } else {
    path = await videoEditDefaultExportPath(project.name);
  }
  const unlisten = await onTimelineExportProgress(onProgress);
  try {
    const result = await renderTimeline(project, path);
    if (result.outcome === "stopped") return { kind: "stopped" };
    return { kind: "saved", reference: filmReference(path, project.name, result.size, makeId()) };
  } finally {
    unlisten();
  }
}
