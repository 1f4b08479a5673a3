// The heavy pixel work, as messages a worker answers: the same functions run inline where no worker exists.

import { alignEdges, blendExpansion, type EdgeShift } from "./cropMerge";
import type { CropPlan } from "./cropPlan";
import { mergeLocalEdit, type LocalMerge } from "./localMerge";
import { classifyMap, type ClassMap } from "./matting";
import type { Pixels } from "./pixels";
import { regionField, type RegionField, type RegionMask } from "./regionField";

export type PixelJob =
  | { kind: "regionField"; region: RegionMask }
  | { kind: "mergeLocal"; source: Pixels; result: Pixels; weights: Uint8Array; samples: Uint32Array }
  | { kind: "mergeExpansion"; plan: CropPlan; content: Pixels; result: Pixels }
  | { kind: "classifyMap"; map: Pixels };

export interface ExpansionMerge {
  shifts: EdgeShift[];
  merged: Pixels;
}

export type PixelAnswer = RegionField | LocalMerge | ExpansionMerge | ClassMap;

export function runPixelJob(job: PixelJob): PixelAnswer {
  switch (job.kind) {
    case "regionField":
      return regionField(job.region);
    case "mergeLocal":
      return mergeLocalEdit(job.source, job.result, job.weights, job.samples);
    case "mergeExpansion": {
      const shifts = alignEdges(job.plan, job.content, job.result);
      return { shifts, merged: blendExpansion(job.plan, job.content, job.result, shifts) };
    }
    case "classifyMap":
      return classifyMap(job.map);
  }
}

// The buffers of a job or an answer (its typed arrays and pictures), handed over instead of copied: cloning
// tens of megabytes would stall the side that sends them. The sender must not use them afterwards.
export function transferables(message: object): ArrayBuffer[] {
  const buffers = new Set<ArrayBuffer>();
  for (const value of Object.values(message)) {
    if (ArrayBuffer.isView(value)) buffers.add(value.buffer as ArrayBuffer);
    else if (value && typeof value === "object") {
      for (const inner of Object.values(value)) if (ArrayBuffer.isView(inner)) buffers.add(inner.buffer as ArrayBuffer);
    }
  }
  return [...buffers];
}
