// Reloads of the managed channel's catalogue, asked for by the realtime channel: requests within 250 ms
// collapse into one, one run at a time, and a request during a run causes exactly one more run after it.

import { rerunningFlight } from "./flight";

export const CATALOGUE_RELOAD_DELAY_MS = 250;

export class DebouncedReload {
  private timer: ReturnType<typeof setTimeout> | null = null;
  private readonly runOnce: () => Promise<void>;

  constructor(run: () => Promise<void>) {
    this.runOnce = rerunningFlight(run);
  }

  // Each request restarts the wait.
  request(): void {
    this.cancel();
    this.timer = setTimeout(() => {
      this.timer = null;
      void this.runOnce();
    }, CATALOGUE_RELOAD_DELAY_MS);
  }

  cancel(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }
}
