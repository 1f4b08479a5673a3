// A run's answer landing while the user drags: on a board of 1,000 nodes and 1,500 links, a node is dragged by a
// real pointer, and in every other drag one answer is written to the project the way runs write theirs (to the
// page's canvas store, never through the board) halfway through the drag. The frame times of the drags with the
// answer are set against those without it, in the same run; the target is a p95 at most 1.2 times as long.
// Writes the figures as JSON beside the e2e output. Run through bench/canvas_answer/run.sh; no part of the tests.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { before, test } from "node:test";
import { board, outputDir, p95, startBench } from "../canvas_board/board_bench.mjs";

const ID = "bench-answer";
const ROUNDS = 4; // drags of each kind; they take turns so both meet the same machine
const DRAG_MS = 90 * 16;

let bench;

before(async () => {
  bench = await startBench([board(ID, "基准 1000", 1000, 1500)]);
});

// One drag of the first node, back or forth; with `answer`, a prompt node in view takes a new text halfway through.
async function drag(round, answer) {
  const { page, ui, pointerDrag } = bench;
  if (answer) {
    await page.execute(
      `setTimeout(() => window.__velmoraPageState.canvasAnswer(arguments[0], arguments[1], { prompt: arguments[2] }), arguments[3]);`,
      [ID, `${ID}-n3`, `第 ${round} 次回写的提示词`, DRAG_MS / 2],
    );
  }
  const from = await ui.centreOf(`[data-node-id="${ID}-n0"] .vl-board-node__title`);
  await pointerDrag(from, round % 2 === 0 ? 180 : -180, round % 2 === 0 ? 60 : -60);
}

test("a run's answer during a drag on a 1,000-node board", { timeout: 600000 }, async () => {
  await bench.openProject(ID);
  const plain = [];
  const answered = [];
  for (let round = 0; round < ROUNDS; round++) {
    plain.push(...(await bench.frameTimes(() => drag(2 * round, false), 1)));
    answered.push(...(await bench.frameTimes(() => drag(2 * round + 1, true), 1)));
  }
  // Page storage takes the project once the changes rest.
  await bench.page.executeAsync(`const done = arguments[0]; setTimeout(done, 1500);`);
  const shown = await bench.page.execute(
    `const project = JSON.parse(localStorage.getItem("vl-infinite-canvas-projects")).find((p) => p.id === arguments[0]);
     return project.nodes.find((n) => n.id === arguments[1]).prompt;`,
    [ID, `${ID}-n3`],
  );
  if (shown !== `第 ${2 * ROUNDS - 1} 次回写的提示词`) throw new Error(`the last answer is not on the board: ${shown}`);
  const report = {
    nodes: 1000,
    links: 1500,
    dragP95: p95(plain),
    dragWithAnswerP95: p95(answered),
    ratio: Number((p95(answered) / p95(plain)).toFixed(2)),
    frames: { plain: plain.length, answered: answered.length },
    target: "at most 1.2x",
  };
  mkdirSync(outputDir, { recursive: true });
  writeFileSync(join(outputDir, "canvas_answer_bench.json"), JSON.stringify(report, null, 2));
  console.log(JSON.stringify(report, null, 2));
});
