// Sends pixel jobs to the one editor worker and gives their answers back as promises. The job's arrays move to
// the worker: callers pass arrays they no longer need.

import type { EdgeShift } from "./cropMerge";
import type { CropPlan } from "./cropPlan";
import type { LocalMerge } from "./localMerge";
import type { ClassMap } from "./matting";
import { runPixelJob, transferables, type ExpansionMerge, type PixelAnswer, type PixelJob } from "./pixelJobs";
import PixelWorker from "./pixelWorker.ts?worker&inline";
import type { Pixels } from "./pixels";
import type { RegionField, RegionMask } from "./regionField";

let worker: Worker | null = null;
let nextId = 1;
const waiting = new Map<number, { resolve: (answer: PixelAnswer) => void; reject: (error: Error) => void }>();

function pixelWorker(): Worker | null {
  if (typeof Worker === "undefined") return null;
  if (!worker) {
    worker = new PixelWorker();
    worker.onmessage = (event: MessageEvent<{ id: number; answer?: PixelAnswer; error?: string }>) => {
      const pending = waiting.get(event.data.id);
      waiting.delete(event.data.id);
      if (!pending) return;
      if (event.data.error !== undefined) pending.reject(new Error(event.data.error));
      else pending.resolve(event.data.answer!);
    };
  }
  return worker;
}

function run(job: PixelJob): Promise<PixelAnswer> {
  const target = pixelWorker();
  if (!target) return Promise.resolve(runPixelJob(job));
  const id = nextId++;
  return new Promise((resolve, reject) => {
    waiting.set(id, { resolve, reject });
    target.postMessage({ id, job }, transferables(job));
  });
}

export const pixelJobs = {
  regionField: (region: RegionMask) => run({ kind: "regionField", region }) as Promise<RegionField>,
  mergeLocal: (source: Pixels, result: Pixels, weights: Uint8Array, samples: Uint32Array) =>
    run({ kind: "mergeLocal", source, result, weights, samples }) as Promise<LocalMerge>,
  mergeExpansion: (plan: CropPlan, content: Pixels, result: Pixels) =>
    run({ kind: "mergeExpansion", plan, content, result }) as Promise<ExpansionMerge & { shifts: EdgeShift[] }>,
  classifyMap: (map: Pixels) => run({ kind: "classifyMap", map }) as Promise<ClassMap>,
};
