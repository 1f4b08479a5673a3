// Asks the program for the state of running video tasks every 4.5 s. At most `concurrency` tasks per tick, in
// list order, and never two queries for one task at a time. The program answers a provider's rate limit with
// a "429" failure; that only means "later", so it leaves no trace.
//
// A provider may answer "completed" already at submission; such a task is stored finished but with neither a
// file nor a link. It is asked for once more in each run of the page, so that its video is fetched instead of
// being lost.

import type { QueriedVideoTask, VideoTask } from "../../bridge/workRecords";
import { errorText } from "../../lib/errorText";
import { canonicalTask, isActiveTask, normalizeTaskStatus } from "../taskList";

export const TASK_POLL_INTERVAL_MS = 4500;
export const USER_STOPPED_TASK_ERROR = "已由用户停止本地跟踪。上游视频接口不支持撤销已提交的任务。";

export interface TaskPollingPort {
  tasks(): readonly VideoTask[];
  concurrency(): number;
  userId(): string; // "" while signed out
  query(id: string): Promise<QueriedVideoTask>;
  // The user stopped following the task while its query ran.
  wasStopped(id: string): boolean;
  forgetStopped(id: string): void;
  storeTask(task: VideoTask): Promise<void>;
  applyTask(task: VideoTask): void;
  completed(task: VideoTask): void;
  now(): Date;
}

// A broken setting never stops the polling: below 1 (or not a number) counts as 1.
export function pollingConcurrency(value: number): number {
  return Number.isFinite(value) && value >= 1 ? Math.floor(value) : 1;
}

export function stoppedTask(task: VideoTask, now: Date): VideoTask {
  return { ...task, status: "failed", error: USER_STOPPED_TASK_ERROR, updatedAt: now.toISOString() };
}

// Finished at submission: nothing to show and nothing to download yet.
export function awaitsResult(task: VideoTask): boolean {
  return normalizeTaskStatus(task.status) === "completed" && !task.outputPath && !task.outputUrl;
}

// The tasks one tick asks for, in list order: running ones, and finished ones still without a result that
// have not been asked for in this run.
export function tasksToQuery(
  tasks: readonly VideoTask[],
  concurrency: number,
  askedOnce: ReadonlySet<string>,
): VideoTask[] {
  const wanted = tasks.filter((task) => isActiveTask(task) || (awaitsResult(task) && !askedOnce.has(task.id)));
  return wanted.slice(0, pollingConcurrency(concurrency));
}

export interface CompletionNotice {
  tone: "success" | "error";
  title: string;
  message: string;
  // The desktop notification goes only with a saved video.
  saved: boolean;
}

export const FINISHED_WITHOUT_VIDEO = (title: string) => `《${title}》已完成，但没有得到可保存的视频文件。`;

// Only a task whose video reached the output folder is announced as saved; otherwise the user learns why not.
export function completionNotice(task: VideoTask): CompletionNotice {
  if (task.outputPath) return { tone: "success", title: "生成完成", message: `《${task.title}》已保存到作品库。`, saved: true };
  return { tone: "error", title: "视频未保存", message: task.error || FINISHED_WITHOUT_VIDEO(task.title), saved: false };
}

export class TaskPoller {
  private timer: ReturnType<typeof setInterval> | null = null;
  private inFlight = new Set<string>();
  private askedOnce = new Set<string>();

  constructor(private readonly port: TaskPollingPort) {}

  // The next tick comes a full interval after this call.
  restart(): void {
    this.stop();
    this.timer = setInterval(() => this.tick(), TASK_POLL_INTERVAL_MS);
  }

  stop(): void {
    if (this.timer !== null) clearInterval(this.timer);
    this.timer = null;
  }

  // A new account starts with no queries of its own in flight; late answers of the old ones are dropped by
  // their user check and clear only their own marks.
  forgetInFlight(): void {
    this.inFlight = new Set();
  }

  tick(): void {
    for (const task of tasksToQuery(this.port.tasks(), this.port.concurrency(), this.askedOnce)) {
      if (this.inFlight.has(task.id) || !this.port.userId()) continue;
      const fetchingResult = awaitsResult(task);
      if (fetchingResult) this.askedOnce.add(task.id);
      void this.follow(task.id, this.inFlight, fetchingResult);
    }
  }

  private async follow(id: string, inFlight: Set<string>, fetchingResult: boolean): Promise<void> {
    inFlight.add(id);
    const userId = this.port.userId();
    try {
      const answer = await this.port.query(id);
      if (this.port.userId() !== userId) return;
      const task = canonicalTask(answer.task);
      // A task that finished while the user stopped following it is kept finished: its video is already saved.
      if (this.port.wasStopped(id) && task.status !== "completed") {
        this.port.forgetStopped(id);
        const stopped = stoppedTask(task, this.port.now());
        await this.port.storeTask(stopped).catch(() => undefined);
        if (this.port.userId() === userId) this.port.applyTask(stopped);
        return;
      }
      this.port.forgetStopped(id);
      this.port.applyTask(task);
      // The program counts a task finished before the query as old news; for the user its video arrives now.
      if (answer.justCompleted || (fetchingResult && task.outputPath)) this.port.completed(task);
    } catch (error) {
      const text = errorText(error);
      if (!text.includes("429")) console.warn("Unable to query video task:", text);
    } finally {
      inFlight.delete(id);
    }
  }
}
