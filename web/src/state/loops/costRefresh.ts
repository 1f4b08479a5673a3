// Asks the program to look up the provider's actual cost of finished tasks. Armed 3.5 s after a finished task
// without an actual cost shows up; an empty or failed answer is tried again after 15, 30 and 60 s, then the
// loop waits for the next change.

import type { VideoTask } from "../../bridge/workRecords";
import { errorText } from "../../lib/errorText";
import { normalizeTaskStatus } from "../taskList";

export const COST_REFRESH_FIRST_DELAY_MS = 3500;
export const COST_REFRESH_RETRY_DELAYS_MS: readonly number[] = [15_000, 30_000, 60_000];

const SETTLED_COST_SOURCES = ["provider_actual", "legacy_unverifiable"];

// A finished remote task whose cost the provider may still report.
export function awaitsActualCost(task: VideoTask): boolean {
  return (
    normalizeTaskStatus(task.status) === "completed" &&
    Boolean(task.remoteId) &&
    !SETTLED_COST_SOURCES.includes(task.costSource ?? "")
  );
}

export interface CostRefreshPort {
  userId(): string;
  refresh(): Promise<VideoTask[]>;
  // Called with a non-empty answer that arrived for the same user.
  refreshed(tasks: VideoTask[]): void;
}

export class CostRefreshLoop {
  private timer: ReturnType<typeof setTimeout> | null = null;
  private retries = 0;
  private running = false;
  // The current arming's call came due while an older one still ran; it runs once that one ends.
  private callDue = false;
  private arming = 0;

  constructor(private readonly port: CostRefreshPort) {}

  // Any change of the tasks, the token or the key flag cancels a pending wait and arms the loop again.
  arm(eligible: boolean): void {
    this.stop();
    this.arming += 1;
    this.retries = 0;
    if (eligible) this.wait(COST_REFRESH_FIRST_DELAY_MS);
  }

  stop(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    this.callDue = false;
  }

  private wait(delay: number): void {
    this.timer = setTimeout(() => {
      this.timer = null;
      void this.call();
    }, delay);
  }

  private async call(): Promise<void> {
    if (this.running) {
      this.callDue = true;
      return;
    }
    this.running = true;
    const arming = this.arming;
    const userId = this.port.userId();
    let changed: VideoTask[] = [];
    try {
      changed = await this.port.refresh();
    } catch (error) {
      console.warn("Unable to refresh video task costs:", errorText(error));
    } finally {
      this.running = false;
    }
    if (changed.length > 0 && this.port.userId() === userId) {
      // The list changes, and that change arms the loop afresh.
      this.port.refreshed(changed);
      return;
    }
    if (this.arming !== arming) {
      // Armed again (or disarmed) meanwhile: that arming's own wait or due call carries on.
      if (this.callDue) {
        this.callDue = false;
        void this.call();
      }
      return;
    }
    const delay = COST_REFRESH_RETRY_DELAYS_MS[this.retries];
    this.retries += 1;
    if (delay !== undefined) this.wait(delay);
  }
}
