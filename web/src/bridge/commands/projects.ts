// Canvas and video-edit projects and media templates. The package export and import go through file dialogs
// (files.ts).

import { call } from "../pageCommands";
import type { JsonObject, MediaReference, MediaTemplate } from "../workRecords";

export function loadCanvasProjects<T = JsonObject>(): Promise<T[]> {
  return call<T[]>("load_canvas_projects");
}

export function saveCanvasProject<T>(project: T): Promise<T> {
  return call<T>("save_canvas_project", { project });
}

export async function deleteCanvasProject(id: string): Promise<void> {
  await call<null>("delete_canvas_project", { id });
}

export function loadVideoEditProjects<T = JsonObject>(): Promise<T[]> {
  return call<T[]>("load_video_edit_projects");
}

export function saveVideoEditProject<T>(project: T): Promise<T> {
  return call<T>("save_video_edit_project", { project });
}

export async function deleteVideoEditProject(id: string): Promise<void> {
  await call<null>("delete_video_edit_project", { id });
}

export function videoEditDefaultExportPath(projectName: string): Promise<string> {
  return call<string>("video_edit_default_export_path", { projectName });
}

export function saveMediaTemplate(reference: MediaReference, name?: string): Promise<MediaTemplate> {
  return call<MediaTemplate>("save_media_template", name === undefined ? { reference } : { reference, name });
}

export async function deleteMediaTemplate(id: string): Promise<void> {
  await call<null>("delete_media_template", { id });
}
