// Frame times of the canvas board in the real window: a pan of the view and a drag of one node, each measured in
// the page as the time between animation frames while a real pointer moves, on a board of 1,000 nodes and
// 1,500 links and on one of 20 nodes and 30 links, in the same run. Prints the p95 of each and the ratio, and
// writes them as JSON beside the e2e output. Run through bench/canvas_board/run.sh; it is no part of the tests.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { before, test } from "node:test";
import { board, outputDir, p95, startBench } from "./board_bench.mjs";

const SIZES = [
  { name: "large", nodes: 1000, links: 1500 },
  { name: "small", nodes: 20, links: 30 },
];
const ROUNDS = 3; // gestures per measurement; their frames are pooled

let page;
let ui;
let openProject;
let frameTimes;
let pointerDrag;

before(async () => {
  ({ page, ui, openProject, frameTimes, pointerDrag } = await startBench(
    SIZES.map((size) => board(`bench-${size.name}`, `基准 ${size.nodes}`, size.nodes, size.links)),
  ));
});

async function measure(size) {
  const id = `bench-${size.name}`;
  await openProject(id);
  const surface = await page.execute(`const box = document.querySelector(".vl-canvas__surface").getBoundingClientRect(); return { x: Math.round(box.left), y: Math.round(box.top) };`);
  // Pans go back and forth so the view ends where it began.
  const pan = await frameTimes((round) => pointerDrag({ x: surface.x + 200, y: surface.y + 160 }, round % 2 === 0 ? 160 : -160, round % 2 === 0 ? 90 : -90), ROUNDS);
  const title = `[data-node-id="${id}-n0"] .vl-board-node__title`;
  const drag = await frameTimes(async (round) => {
    const from = await ui.centreOf(title);
    await pointerDrag(from, round % 2 === 0 ? 180 : -180, round % 2 === 0 ? 60 : -60);
  }, ROUNDS);
  return {
    nodes: size.nodes, links: size.links, panP95: p95(pan), dragP95: p95(drag), panLongest: Math.max(...pan), dragLongest: Math.max(...drag),
    panFrames: pan.length, dragFrames: drag.length,
  };
}

test("canvas board frame times", { timeout: 600000 }, async () => {
  const results = {};
  for (const size of SIZES) {
    try {
      results[size.name] = await measure(size);
    } catch (failure) {
      throw new Error(`measuring the ${size.name} board: ${failure?.message ?? JSON.stringify(failure)} ${failure?.cause ?? ""} ${failure?.stack ?? ""}`);
    }
  }
  const ratio = (key) => Number((results.large[key] / results.small[key]).toFixed(2));
  const report = { ...results, panRatio: ratio("panP95"), dragRatio: ratio("dragP95"), target: "at most 1.5x, no frame over 100 ms" };
  mkdirSync(outputDir, { recursive: true });
  writeFileSync(join(outputDir, "canvas_board_bench.json"), JSON.stringify(report, null, 2));
  console.log(JSON.stringify(report, null, 2));
});
