// Asks the program for the state of running video tasks every 4.5 s. At most `concurrency` tasks per tick, in
// list order, and never two queries for one task at a time. The program answers a provider's rate limit with
// a "429" failure; that only means "later", so it leaves no trace.

import type { QueriedVideoTask, VideoTask } from "../../bridge/workRecords";
import { errorText } from "../../lib/errorText";
import { canonicalTask, isActiveTask } from "../taskList";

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

export class TaskPoller {
  private timer: ReturnType<typeof setInterval> | null = null;
  private inFlight = new Set<string>();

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
    const running = this.port.tasks().filter(isActiveTask).slice(0, pollingConcurrency(this.port.concurrency()));
    for (const task of running) {
      if (this.inFlight.has(task.id) || !this.port.userId()) continue;
      void this.follow(task.id, this.inFlight);
    }
  }

  private async follow(id: string, inFlight: Set<string>): Promise<void> {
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
      if (answer.justCompleted) this.port.completed(task);
    } catch (error) {
      const text = errorText(error);
      if (!text.includes("429")) console.warn("Unable to query video task:", text);
    } finally {
      inFlight.delete(id);
    }
  }
}
