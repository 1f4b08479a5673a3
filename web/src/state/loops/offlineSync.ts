// Fetches the video results the platform finished while the program was closed: at once, then every 20 s
// while someone is signed in and online, and whenever the realtime channel says one is ready.

import type { VideoTask } from "../../bridge/workRecords";
import { errorText } from "../../lib/errorText";
import { droppingFlight } from "./flight";

export const OFFLINE_SYNC_INTERVAL_MS = 20_000;

export interface OfflineSyncPort {
  userId(): string;
  sync(): Promise<VideoTask[]>;
  // Called only for a non-empty answer that arrived for the same user.
  delivered(tasks: VideoTask[]): void;
}

export class OfflineSyncLoop {
  private timer: ReturnType<typeof setInterval> | null = null;
  readonly runNow: () => Promise<void>;

  constructor(private readonly port: OfflineSyncPort) {
    this.runNow = droppingFlight(() => this.run());
  }

  start(): void {
    this.stop();
    void this.runNow();
    this.timer = setInterval(() => void this.runNow(), OFFLINE_SYNC_INTERVAL_MS);
  }

  stop(): void {
    if (this.timer !== null) clearInterval(this.timer);
    this.timer = null;
  }

  private async run(): Promise<void> {
    const userId = this.port.userId();
    if (!userId) return;
    try {
      const tasks = await this.port.sync();
      if (this.port.userId() === userId && tasks.length > 0) this.port.delivered(tasks);
    } catch (error) {
      console.warn("Unable to sync offline video results:", errorText(error));
    }
  }
}
