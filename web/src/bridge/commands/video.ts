// Video tasks and prompt templates.

import { call } from "../pageCommands";
import type { GenerationDraft, PromptTemplate, QueriedVideoTask, VideoTask } from "../workRecords";

export function submitVideo(draft: GenerationDraft): Promise<VideoTask> {
  return call<VideoTask>("submit_video", { draft });
}

export function queryVideoTask(id: string): Promise<QueriedVideoTask> {
  return call<QueriedVideoTask>("query_video_task", { id });
}

export function syncOfflineVideoResults(): Promise<VideoTask[]> {
  return call<VideoTask[]>("sync_offline_video_results");
}

export async function updateTask(task: VideoTask): Promise<void> {
  await call<unknown>("update_task", { task });
}

export async function deleteTask(id: string, deleteFiles: boolean): Promise<void> {
  await call<null>("delete_task", { id, deleteFiles });
}

export async function saveTemplate(template: PromptTemplate): Promise<void> {
  await call<unknown>("save_template", { template });
}

export async function deleteTemplate(id: string): Promise<void> {
  await call<null>("delete_template", { id });
}
