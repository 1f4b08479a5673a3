// Frame times of the canvas board in the real window: a pan of the view and a drag of one node, each measured in
// the page as the time between animation frames while a real pointer moves, on a board of 1,000 nodes and
// 1,500 links and on one of 20 nodes and 30 links, in the same run. Prints the p95 of each and the ratio, and
// writes them as JSON beside the e2e output. Run through bench/canvas_board/run.sh; it is no part of the tests.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { startFakePlatform } from "../../tests/fakes/platform/server.mjs";
import { hasPageState, inPageState, pageStateSnapshot } from "../../tests/e2e/page_state_hooks.mjs";
import { pageUi, waitFor } from "../../tests/e2e/page_ui.mjs";
import { platformAt, startDriver, startProgram } from "../../tests/e2e/webdriver.mjs";

const USER_ID = "user-bench";
const PASSWORD = "canvas bench password";
const outputDir = process.env.VELMORA_BENCH_OUTPUT ?? process.env.VELMORA_E2E_OUTPUT ?? "/tmp/velmora-bench-output";
const SIZES = [
  { name: "large", nodes: 1000, links: 1500 },
  { name: "small", nodes: 20, links: 30 },
];
const STEPS = 90; // pointer moves per gesture, one every 16 ms
const ROUNDS = 3; // gestures per measurement; their frames are pooled

let platform;
let driver;
let page;
let ui;

// A deterministic board: prompt, media and video output nodes in a grid, and links from prompts into outputs
// and from media into prompts (the kinds the board allows), none of them repeated.
function board(id, name, nodeCount, linkCount) {
  const kinds = ["prompt", "media", "result"];
  const titles = { prompt: "提示词", media: "图像", result: "视频输出" };
  const now = "2026-01-01T00:00:00.000Z";
  const nodes = Array.from({ length: nodeCount }, (_, index) => {
    const kind = kinds[index % 3];
    return {
      id: `${id}-n${index}`, kind, board: "video", title: titles[kind],
      position: { x: (index % 40) * 460, y: Math.floor(index / 40) * 720 }, width: 400, height: 663, collapsed: true,
      createdAt: now,
      ...(kind === "prompt" ? { prompt: `第 ${index} 个提示词`, promptItems: [] } : {}),
      ...(kind === "media" ? { references: [] } : {}),
    };
  });
  const links = [];
  const seen = new Set();
  let seed = 7;
  const random = (limit) => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed % limit;
  };
  while (links.length < linkCount) {
    const prompt = random(Math.floor(nodeCount / 3)) * 3;
    const other = random(Math.floor(nodeCount / 3)) * 3;
    const [sourceId, targetId] = links.length % 2 === 0 ? [`${id}-n${prompt}`, `${id}-n${other + 2}`] : [`${id}-n${other + 1}`, `${id}-n${prompt}`];
    if (other + 2 >= nodeCount || seen.has(sourceId + ">" + targetId)) continue;
    seen.add(sourceId + ">" + targetId);
    links.push({ id: `${id}-l${links.length}`, sourceId, targetId, side: "left", mode: "wire" });
  }
  // The view leaves the top-left corner of the board empty, so a pan can start on the bare surface.
  return { id, name, nodes, links, groups: [], history: [], viewport: { x: 420, y: 320, zoom: 1 }, createdAt: now, updatedAt: now };
}

before(async () => {
  platform = await startFakePlatform({ users: [{ id: USER_ID, username: "bench", password: PASSWORD, email: "bench@example.com" }] });
  driver = await startDriver(platformAt(platform));
  page = await startProgram(driver);
  ui = pageUi(page);
  await waitFor("the page state container", () => hasPageState(page));
  const login = await inPageState(page, "login", { username: "bench", password: PASSWORD, remember: true });
  if (login.error) throw new Error(login.error);
  await waitFor("the signed-in user", async () => (await pageStateSnapshot(page))?.userId === USER_ID);
  await ui.click("稍后在设置中配置");
  const projects = SIZES.map((size) => board(`bench-${size.name}`, `基准 ${size.nodes}`, size.nodes, size.links));
  await page.execute(
    `localStorage.setItem("vl-infinite-canvas-projects", arguments[0]);
     localStorage.setItem("vl-infinite-canvas-active-project", arguments[1]);
     localStorage.setItem("vl-infinite-canvas-active-board", "video");`,
    [JSON.stringify(projects), projects[0].id],
  );
  await ui.click("无限画布");
});

after(async () => {
  await page?.close().catch(() => undefined);
  await driver?.stop();
  await platform?.close();
});

async function openProject(id) {
  await page.execute(
    `if (!document.querySelector(".vl-canvas-projects__panel")) document.querySelector('[aria-label="项目"]').click();`,
  );
  await waitFor("the project entry", () =>
    page.execute(`const entry = document.querySelector('[data-project-id="${id}"] .vl-canvas-projects__entry'); if (!entry) return false; entry.click(); return true;`),
  );
  await page.execute(`document.querySelector('[aria-label="项目"]').click();`);
  // The board draws only the nodes in view; its first node sits there.
  await waitFor("the board's first node", () => page.execute(`return document.querySelector('[data-node-id="${id}-n0"]') !== null;`), 60000);
  // Let the first layout and measuring settle.
  await page.executeAsync(`const done = arguments[0]; setTimeout(done, 1500);`);
}

// Frame-to-frame times in ms while `gesture` runs, pooled over the rounds.
async function frameTimes(gesture) {
  const times = [];
  for (let round = 0; round < ROUNDS; round++) {
    await page.execute(
      `window.__frames = [];
       window.__measuring = true;
       const tick = (time) => { window.__frames.push(time); if (window.__measuring) requestAnimationFrame(tick); };
       requestAnimationFrame(tick);`,
    );
    await gesture(round);
    const frames = await page.execute(`window.__measuring = false; return window.__frames;`);
    for (let index = 1; index < frames.length; index++) times.push(frames[index] - frames[index - 1]);
  }
  return times;
}

const p95 = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * 0.95))];
};

async function pointerDrag(from, dx, dy) {
  const moves = Array.from({ length: STEPS }, (_, index) => ({
    type: "pointerMove", duration: 16, origin: "viewport",
    x: Math.round(from.x + (dx * (index + 1)) / STEPS), y: Math.round(from.y + (dy * (index + 1)) / STEPS),
  }));
  await page.performActions([
    {
      type: "pointer", id: "mouse", parameters: { pointerType: "mouse" },
      actions: [{ type: "pointerMove", duration: 0, origin: "viewport", x: from.x, y: from.y }, { type: "pointerDown", button: 0 }, ...moves, { type: "pointerUp", button: 0 }],
    },
  ]);
  await page.releaseActions?.().catch(() => undefined);
}

async function measure(size) {
  const id = `bench-${size.name}`;
  await openProject(id);
  const surface = await page.execute(`const box = document.querySelector(".vl-canvas__surface").getBoundingClientRect(); return { x: Math.round(box.left), y: Math.round(box.top) };`);
  // Pans go back and forth so the view ends where it began.
  const pan = await frameTimes((round) => pointerDrag({ x: surface.x + 200, y: surface.y + 160 }, round % 2 === 0 ? 160 : -160, round % 2 === 0 ? 90 : -90));
  const title = `[data-node-id="${id}-n0"] .vl-board-node__title`;
  const drag = await frameTimes(async (round) => {
    const from = await ui.centreOf(title);
    await pointerDrag(from, round % 2 === 0 ? 180 : -180, round % 2 === 0 ? 60 : -60);
  });
  return { nodes: size.nodes, links: size.links, panP95: p95(pan), dragP95: p95(drag), panFrames: pan.length, dragFrames: drag.length };
}

test("canvas board frame times", { timeout: 600000 }, async () => {
  const results = {};
  for (const size of SIZES) {
    try {
      results[size.name] = await measure(size);
    } catch (failure) {
      throw new Error(`measuring the ${size.name} board: ${failure?.message ?? JSON.stringify(failure)} ${failure?.stack ?? ""}`);
    }
  }
  const ratio = (key) => Number((results.large[key] / results.small[key]).toFixed(2));
  const report = { ...results, panRatio: ratio("panP95"), dragRatio: ratio("dragP95"), target: "at most 3x" };
  mkdirSync(outputDir, { recursive: true });
  writeFileSync(join(outputDir, "canvas_board_bench.json"), JSON.stringify(report, null, 2));
  console.log(JSON.stringify(report, null, 2));
});
