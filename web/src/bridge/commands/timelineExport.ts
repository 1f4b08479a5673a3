// The editor's MP4 export, rendered by the program: whether this system can, the render itself with its
// progress, and stopping it.

import { invoke, listen, type Unlisten } from "../ipc";

export interface TimelineExportResult {
  outcome: "finished" | "stopped";
  size: number;
}

export function timelineExportSupported(): Promise<boolean> {
  return invoke<boolean>("plugin:timeline_export|supported");
}

export function renderTimeline(project: unknown, path: string): Promise<TimelineExportResult> {
  return invoke<TimelineExportResult>("plugin:timeline_export|render", { project, path });
}

export function stopTimelineExport(): Promise<null> {
  return invoke<null>("plugin:timeline_export|stop");
}

export function onTimelineExportProgress(handler: (fraction: number) => void): Promise<Unlisten> {
  return listen<{ fraction: number }>("timeline-export-progress", (payload) => handler(payload.fraction));
}
