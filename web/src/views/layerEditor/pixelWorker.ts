// The worker that keeps the window responsive while whole layers are measured and merged.

import { transferables, runPixelJob, type PixelJob } from "./pixelJobs";

self.onmessage = (event: MessageEvent<{ id: number; job: PixelJob }>) => {
  const { id, job } = event.data;
  try {
    const answer = runPixelJob(job);
    (self as unknown as Worker).postMessage({ id, answer }, transferables(answer));
  } catch (error) {
    (self as unknown as Worker).postMessage({ id, error: String(error) });
  }
};
