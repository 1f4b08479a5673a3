// The account's video tasks as the page keeps them: canonical statuses, newest first.

import type { VideoTask } from "../bridge/workRecords";
import { textOf, trimText } from "../lib/text";

export type TaskStatus = "queued" | "in_progress" | "completed" | "failed";

const STATUS_WORDS: Record<TaskStatus, readonly string[]> = {
  queued: ["queued", "pending", "waiting", "submitted", "not_start"],
  in_progress: ["running", "started", "processing", "generating", "in_progress", "in-progress"],
  completed: ["done", "success", "complete", "completed", "succeeded"],
  failed: ["error", "failed", "failure", "expired", "canceled", "cancelled"],
};

const asciiLower = (text: string) => text.replace(/[A-Z]/g, (c) => c.toLowerCase());

// The same table as the program's: unknown and empty texts count as still running.
export function normalizeTaskStatus(status: unknown): TaskStatus {
  const word = asciiLower(trimText(textOf(status)));
  const match = (Object.keys(STATUS_WORDS) as TaskStatus[]).find((canonical) => STATUS_WORDS[canonical].includes(word));
  return match ?? "in_progress";
}

export function canonicalTask(task: VideoTask): VideoTask {
  const status = normalizeTaskStatus(task.status);
  return status === task.status ? task : { ...task, status };
}

export function isActiveTask(task: VideoTask): boolean {
  const status = normalizeTaskStatus(task.status);
  return status === "queued" || status === "in_progress";
}

// Each given task replaces the entry with its id; tasks the list does not hold are not added.
export function withReplacedTasks(list: readonly VideoTask[], updates: readonly VideoTask[]): VideoTask[] {
  const byId = new Map(updates.map((task) => [task.id, canonicalTask(task)]));
  return list.map((task) => byId.get(task.id) ?? task);
}

// The task goes to the head of the list, any entry with its id removed.
export function withTaskFirst(list: readonly VideoTask[], task: VideoTask): VideoTask[] {
  return [task, ...list.filter((entry) => entry.id !== task.id)];
}

// The imported tasks replace entries with their ids or are added; the whole list is then newest first.
export function withImportedTasks(list: readonly VideoTask[], imported: readonly VideoTask[]): VideoTask[] {
  const byId = new Map(list.map((task) => [task.id, task]));
  for (const task of imported) byId.set(task.id, canonicalTask(task));
  return [...byId.values()].sort((a, b) => (a.createdAt < b.createdAt ? 1 : a.createdAt > b.createdAt ? -1 : 0));
}
