// The tasks page and both tabs of the works library in the real window, with 100 and with 10,000 tasks and image
// works stored for the signed-in account: the time from the click on the page's entry to the first painted frame
// that shows its cards, the time from one search keystroke to the painted frame whose list answers it, and the
// resident memory of the page's web process once all three lists have been shown. Each size runs in a program
// started afresh over its own stored rows; the sizes alternate for three rounds and the medians are reported.
// Run through bench/long_lists/run.sh; it is no part of the tests.
import { execFileSync } from "node:child_process";
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, test } from "node:test";
import { startFakePlatform } from "../../tests/fakes/platform/server.mjs";
import { completedVideoTask, hasPageState, inPageState, pageStateSnapshot } from "../../tests/e2e/page_state_hooks.mjs";
import { pageUi, waitFor } from "../../tests/e2e/page_ui.mjs";
import { platformAt, startDriver, startProgram } from "../../tests/e2e/webdriver.mjs";

const USER_ID = "user-lists";
const PASSWORD = "long lists password";
const SIZES = (process.env.VELMORA_BENCH_SIZES ?? "100,10000").split(",").map(Number);
const ROUNDS = Number(process.env.VELMORA_BENCH_ROUNDS ?? 3);
const outputDir = process.env.VELMORA_BENCH_OUTPUT ?? process.env.VELMORA_E2E_OUTPUT ?? "/tmp/velmora-bench-output";
const historyDatabase = join(process.env.XDG_DATA_HOME, "ai.velmora.desktop", "history", "velmora-history.db");

let platform;
let driver;
let page;

after(async () => {
  await page?.close().catch(() => undefined);
  await driver?.stop();
  await platform?.close();
});

const sqlText = (value) => "'" + String(value).replaceAll("'", "''") + "'";
// Distinct times, newest last, so the library's order is the order written.
const createdAt = (index) => new Date(Date.UTC(2025, 0, 1) + index * 60_000).toISOString();

function imageWork(index) {
  const id = `work-${index}`;
  return {
    id, title: `图像 ${index}`, prompt: `第 ${index} 张图的提示词`, createdAt: createdAt(index), model: "gpt-image-1",
    modelRecordId: null, source: "canvas", apiServiceId: "", apiBaseUrl: "",
    parameters: { size: "1:1", resolution: "2k", protocol: "openai-image", requestSize: "1:1", quality: null },
    output: { id, name: `${id}.png`, path: `/nowhere/${id}.png`, kind: "image", size: 1, alias: null, role: null, editHistory: [], previewRequired: false },
    references: [], remoteId: null, costAmount: null, costCurrency: null, costSource: null, favorite: false, tags: [],
  };
}

// The account's rows, written while the program is closed: `count` finished video tasks and `count` image works.
function storeRows(count) {
  const lines = ["BEGIN;", `DELETE FROM tasks WHERE account_id = ${sqlText(USER_ID)};`, `DELETE FROM image_works WHERE account_id = ${sqlText(USER_ID)};`];
  for (let index = 0; index < count; index++) {
    const task = completedVideoTask(`task-${index}`, { title: `任务 ${index}`, prompt: `第 ${index} 条视频的提示词`, createdAt: createdAt(index), updatedAt: createdAt(index) });
    lines.push(`INSERT INTO tasks (id, account_id, status, created_at, json) VALUES (${sqlText(task.id)}, ${sqlText(USER_ID)}, 'completed', ${sqlText(task.createdAt)}, ${sqlText(JSON.stringify(task))});`);
    const work = imageWork(index);
    lines.push(`INSERT INTO image_works (id, account_id, created_at, json) VALUES (${sqlText(work.id)}, ${sqlText(USER_ID)}, ${sqlText(work.createdAt)}, ${sqlText(JSON.stringify(work))});`);
  }
  lines.push("COMMIT;");
  execFileSync("sqlite3", [historyDatabase], { input: lines.join("\n"), maxBuffer: 1 << 28 });
}

async function signedIn() {
  await waitFor("the page state container", () => hasPageState(page));
  await waitFor("the signed-in user", async () => (await pageStateSnapshot(page))?.userId === USER_ID, 60000);
}

// The resident memory (kB) of the web processes the program started: the processes under the driver named
// WebKitWebProcess.
function webProcessMemory() {
  const parents = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const status = readFileSync(`/proc/${entry}/status`, "utf8");
      parents.set(Number(entry), { parent: Number(/PPid:\s+(\d+)/.exec(status)[1]), name: /Name:\s+(\S+)/.exec(status)[1], rss: Number(/VmRSS:\s+(\d+)/.exec(status)?.[1] ?? 0) });
    } catch {
      // The process ended while being read.
    }
  }
  const underDriver = (pid) => {
    for (let at = pid; at > 1; at = parents.get(at)?.parent ?? 1) if (at === driver.pid) return true;
    return false;
  };
  let total = 0;
  for (const [pid, info] of parents) if (info.name.startsWith("WebKitWebProce") && underDriver(pid)) total += info.rss;
  return total;
}

// Runs in the page: `start` (a function body) begins the change, and the answer is the time from just before it
// to the first frame painted after `settled` (a function body) holds.
function timedInPage(start, settled) {
  // The page's policy refuses evaluating strings, so both bodies become part of the script itself.
  return page.executeAsync(
    `const done = arguments[0];
     const begin = performance.now();
     (() => { ${start} })();
     const check = () => { ${settled} };
     const frame = () => requestAnimationFrame(() => {
       // The frame that drew the settled list has been handed on; the next one starts after it was painted.
       if (check()) requestAnimationFrame(() => done(performance.now() - begin));
       else frame();
     });
     frame();`,
  );
}

const clickNavigation = (label) =>
  `[...document.querySelectorAll(".vl-sidebar__item")].find((item) => item.textContent.trim().startsWith(${JSON.stringify(label)})).click();`;
const clickTab = (label) =>
  `[...document.querySelectorAll('[role="tab"]')].find((tab) => tab.textContent.trim().startsWith(${JSON.stringify(label)})).click();`;
const typeSearch = (text) =>
  `const field = document.querySelector(".vl-search input");
   Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(field, ${JSON.stringify(text)});
   field.dispatchEvent(new Event("input", { bubbles: true }));`;
// The title of the first card shown carries `text`. Titles end in the row's number, so a search for digits
// changes which card comes first until the list answers it.
const firstTitleHas = (selector, text) =>
  `const title = document.querySelector(${JSON.stringify(selector + " h3")}); return !!title && title.textContent.includes(${JSON.stringify(text)});`;

// Shows the page, then types "7" and then "77" into its search (both match rows at either size); answers the time
// to appear and the slower keystroke, in ms.
async function measureList(show, selector) {
  const appear = await timedInPage(show, `return document.querySelector(${JSON.stringify(selector)}) !== null;`);
  const drawn = await page.execute(`return document.querySelectorAll(${JSON.stringify(selector)}).length;`);
  console.log(`  ${selector}: appears in ${appear.toFixed(1)} ms with ${drawn} cards drawn`);
  // Two painted frames with nothing to change: what any answer costs at least on this machine.
  const floor = await timedInPage("", "return true;");
  console.log(`  two frames with nothing changed: ${floor.toFixed(1)} ms`);
  const keystrokes = [];
  for (const text of ["7", "77"]) keystrokes.push(await timedInPage(typeSearch(text), firstTitleHas(selector, text)));
  await timedInPage(typeSearch(""), `const title = document.querySelector(${JSON.stringify(selector + " h3")}); return !!title && !title.textContent.includes("77");`);
  console.log(`  ${selector}: keystrokes ${keystrokes.map((time) => time.toFixed(1)).join(", ")} ms`);
  return { appear, keystroke: Math.max(...keystrokes), drawn, floor };
}

async function measureSize(count) {
  console.log(`${count} items: a program started afresh`);
  await page.close();
  page = null;
  storeRows(count);
  page = await startProgram(driver);
  await signedIn();
  await waitFor("the stored tasks", async () => (await pageStateSnapshot(page)).tasks.length === count, 120000);
  await waitFor("the workspace", () => page.execute(`return document.querySelector(".vl-sidebar__item") !== null;`), 60000);
  // Leave the first page alone a moment, so start-up work is not counted against the list.
  await page.executeAsync(`setTimeout(arguments[0], 1000);`);
  const tasks = await measureList(clickNavigation("任务"), "[data-task-id]");
  const videos = await measureList(clickNavigation("作品库"), "[data-task-id]");
  await waitFor("the image works", () => page.execute(`return !/…/.test(document.querySelector('[role="tab"]:nth-child(2)').textContent);`), 120000);
  const images = await measureList(clickTab("图像"), "[data-work-id]");
  await page.executeAsync(`setTimeout(arguments[0], 1000);`);
  return { tasks, videos, images, webProcessKiB: webProcessMemory() };
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

test("long lists in the real window", { timeout: 1_800_000 }, async () => {
  platform = await startFakePlatform({ users: [{ id: USER_ID, username: "lists", password: PASSWORD, email: "lists@example.com" }] });
  driver = await startDriver(platformAt(platform));
  page = await startProgram(driver);
  await waitFor("the page state container", () => hasPageState(page));
  const login = await inPageState(page, "login", { username: "lists", password: PASSWORD, remember: true });
  if (login.error) throw new Error(login.error);
  await signedIn();
  await pageUi(page).click("稍后在设置中配置");

  const runs = Object.fromEntries(SIZES.map((size) => [size, []]));
  for (let round = 0; round < ROUNDS; round++) {
    for (const size of SIZES) {
      try {
        runs[size].push(await measureSize(size));
      } catch (failure) {
        throw new Error(`measuring ${size} items: ${failure?.message ?? JSON.stringify(failure)}`);
      }
    }
  }

  const summary = {};
  for (const size of SIZES) {
    const pick = (read) => Number(median(runs[size].map(read)).toFixed(1));
    summary[size] = {
      tasksAppearMs: pick((run) => run.tasks.appear),
      tasksKeystrokeMs: pick((run) => run.tasks.keystroke),
      videosAppearMs: pick((run) => run.videos.appear),
      videosKeystrokeMs: pick((run) => run.videos.keystroke),
      imagesAppearMs: pick((run) => run.images.appear),
      imagesKeystrokeMs: pick((run) => run.images.keystroke),
      webProcessMiB: pick((run) => run.webProcessKiB / 1024),
      twoIdleFramesMs: pick((run) => run.tasks.floor),
      cardsDrawn: pick((run) => run.tasks.drawn),
    };
  }
  const [small, large] = SIZES;
  const report = {
    ...summary,
    memoryRatio: large ? Number((summary[large].webProcessMiB / summary[small].webProcessMiB).toFixed(2)) : null,
    targets: "appear under 300 ms, keystroke under 50 ms, memory at most 1.2x the 100-item case",
    runs,
  };
  mkdirSync(outputDir, { recursive: true });
  writeFileSync(join(outputDir, "long_lists_bench.json"), JSON.stringify(report, null, 2));
  console.log(JSON.stringify({ ...report, runs: undefined }, null, 2));
});
