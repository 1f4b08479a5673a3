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

// The buffers of an answer, handed over instead of copied.
export function answerBuffers(answer: PixelAnswer): ArrayBuffer[] {
  const buffers: ArrayBuffer[] = [];
  for (const value of Object.values(answer)) {
    if (ArrayBuffer.isView(value)) buffers.push(value.buffer as ArrayBuffer);
    else if (value && typeof value === "object" && "data" in value && ArrayBuffer.isView(value.data)) buffers.push(value.data.buffer as ArrayBuffer);
  }
  return buffers;
}
