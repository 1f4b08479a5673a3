// What the tasks page shows of the account's tasks: the counters, the filter and search, and the texts of a
// task card.

import type { GenerationDraft, VideoTask } from "../../bridge/workRecords";
import { defaultDraft } from "../../state/draft";
import { isActiveTask, normalizeTaskStatus } from "../../state/taskList";
import { trimText } from "../../lib/text";

export type TaskFilter = "all" | "active" | "completed" | "failed";

export const TASK_FILTERS: readonly { id: TaskFilter; label: string }[] = [
  { id: "all", label: "全部" },
  { id: "active", label: "进行中" },
  { id: "completed", label: "已完成" },
  { id: "failed", label: "失败" },
];

export interface TaskCounts {
  active: number;
  completed: number;
  all: number;
  failed: number;
}

export function taskCounts(tasks: readonly VideoTask[]): TaskCounts {
  return {
    active: tasks.filter(isActiveTask).length,
    completed: tasks.filter((task) => task.status === "completed").length,
    all: tasks.length,
    failed: tasks.filter((task) => task.status === "failed").length,
  };
}

function passesFilter(task: VideoTask, filter: TaskFilter): boolean {
  if (filter === "all") return true;
  if (filter === "active") return isActiveTask(task);
  return task.status === filter;
}

export function shownTasks(tasks: readonly VideoTask[], filter: TaskFilter, search: string): VideoTask[] {
  const needle = trimText(search).toLowerCase();
  return tasks.filter(
    (task) =>
      passesFilter(task, filter) &&
      (!needle || task.title.toLowerCase().includes(needle) || task.prompt.toLowerCase().includes(needle)),
  );
}

export type TaskBadge = { label: string; pulsing: boolean };

export function taskBadge(task: VideoTask): TaskBadge {
  switch (normalizeTaskStatus(task.status)) {
    case "completed":
      return { label: "已完成", pulsing: false };
    case "failed":
      return { label: "失败", pulsing: false };
    case "queued":
      return { label: "排队中", pulsing: true };
    default:
      return { label: "生成中", pulsing: true };
  }
}

export function progressLabel(task: VideoTask): string {
  return normalizeTaskStatus(task.status) === "queued" ? "等待处理" : "正在生成视频";
}

export const FAILED_WITHOUT_ERROR = "生成失败，请重试。";

export function taskTime(createdAt: string): string {
  const date = new Date(createdAt);
  if (Number.isNaN(date.getTime())) return createdAt;
  return date.toLocaleString("zh-CN", { month: "numeric", day: "numeric", hour: "2-digit", minute: "2-digit" });
}

export function parameterTags(task: VideoTask): string[] {
  const { resolution, ratio, seconds } = task.parameters;
  return [resolution, ratio, seconds === "-1" ? "智能时长" : `${seconds}s`].map((tag) => "#" + tag);
}

// Only tasks charged in points show what they cost.
export function pointsCost(task: VideoTask): string | undefined {
  if ((task.costCurrency ?? "").toUpperCase() !== "POINTS" || typeof task.costAmount !== "number") return undefined;
  return `扣除 ${task.costAmount.toLocaleString("zh-CN", { maximumFractionDigits: 2 })} 积分`;
}

// The draft that reuses or regenerates a task: its prompt, references and parameters with its own model.
export function draftFromTask(task: VideoTask, titleSuffix: string): GenerationDraft {
  return {
    ...defaultDraft(),
    title: task.title + titleSuffix,
    prompt: task.prompt,
    references: task.references,
    parameters: { ...task.parameters, model: task.model },
  };
}

export const REUSE_SUFFIX = " 副本";
export const RETRY_SUFFIX = " 重试";
