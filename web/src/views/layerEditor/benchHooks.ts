// Test builds under WebDriver let the window benchmark run the editor's heaviest pixel work where it runs for the
// user (the worker) and watch the window's frames meanwhile. Absent from release builds.

import { sendCanvasComposite } from "../../bridge/composites";
import { automationAllowed } from "../../state/automation";
import { pixelJobs } from "./pixelClient";
import type { Pixels } from "./pixels";
import type { RegionMask } from "./regionField";

declare global {
  interface Window {
    __velmoraLayerBench?: object;
  }
}

function texturedLayer(width: number, height: number): Pixels {
  const data = new Uint8ClampedArray(width * height * 4);
  let state = 12345;
  for (let i = 0; i < data.length; i += 4) {
    state = (state * 1103515245 + 12345) >>> 0;
    const value = (state >>> 16) & 255;
    data[i] = value;
    data[i + 1] = (value * 7) & 255;
    data[i + 2] = 255 - value;
    data[i + 3] = 255;
  }
  return { width, height, data };
}

// A lasso-like region: an ellipse over the middle of the layer.
function ellipseRegion(width: number, height: number): RegionMask {
  const inside = new Uint8Array(width * height);
  for (let y = 0; y < height; y++) {
    const dy = (y - height / 2) / (height / 4);
    for (let x = 0; x < width; x++) {
      const dx = (x - width / 2) / (width / 4);
      if (dx * dx + dy * dy <= 1) inside[y * width + x] = 255;
    }
  }
  return { width, height, inside };
}

let prepared: { source: Pixels; result: Pixels; region: RegionMask } | null = null;

// Builds the inputs ahead, so their making is not counted against the work or the frames.
function prepare(width: number, height: number): void {
  prepared = { source: texturedLayer(width, height), result: texturedLayer(width, height), region: ellipseRegion(width, height) };
}

// The distance transform with its weights and samples, then the alignment, colour offsets and blend.
async function run(): Promise<{ distanceMs: number; mergeMs: number; samples: number }> {
  if (!prepared) throw new Error("prepare first");
  const { source, result, region } = prepared;
  const start = performance.now();
  const field = await pixelJobs.regionField(region);
  const fieldDone = performance.now();
  const samples = field.samples.length;
  await pixelJobs.mergeLocal(source, result, field.weights, field.samples);
  prepared = null;
  return { distanceMs: fieldDone - start, mergeMs: performance.now() - fieldDone, samples };
}

// A composite of these bytes sent the way the editor sends its PNGs.
async function sendComposite(bytes: Uint8Array<ArrayBuffer>): Promise<{ size: number }> {
  const reference = await sendCanvasComposite(bytes, "bench");
  return { size: reference.size };
}

if (automationAllowed()) {
  Object.defineProperty(window, "__velmoraLayerBench", {
    configurable: true,
    value: Object.freeze({ prepare, run, sendComposite }),
  });
}
