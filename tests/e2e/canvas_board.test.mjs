// The board's node chrome in the real window, against the fake platform and the fake model services: a prompt
// node dragged against a video output node docks to it and then moves with it; a resized node keeps its size
// through autosave and a restart; a running video output node counts its elapsed time; a docked node pulled
// away lets go; and an image run counts its time and stops from its badge. Screenshots go to e2e-output.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { startFakePlatform } from "../fakes/platform/server.mjs";
import { canvasUi } from "./canvas_ui.mjs";
import { fakeServicesBinary, startFakeModelServices } from "./fake_model_services.mjs";
import { modelRecord, ownService, saveSettingsAfterSignIn, waitFor } from "./page_ui.mjs";
import { platformAt, startDriver } from "./webdriver.mjs";
import { programSession } from "./program_session.mjs";

const skip = fakeServicesBinary ? false : "the fake model services are not built";

const USER_ID = "user-lan";
const PASSWORD = "canvas board e2e password";
const KEY = "sk-e2e-board-0123456789abcdef";
const VIDEO_SERVICE = "e2e-board-video";
const VIDEO_RECORD = `video:${VIDEO_SERVICE}:seedance-2.0-fast`;
const IMAGE_SERVICE = "e2e-board-image";
const IMAGE_RECORD = `image:${IMAGE_SERVICE}:seedream-4`;
const REMOTE_ID = "remote-board-1";
const PROMPT = '[data-node-kind="prompt"]';
const OUTPUT = '[data-node-kind="result"]';

let platform;
let services;
let driver;
let page;
let ui;
let board;

const program = programSession(() => driver);

async function start() {
  ({ page, ui } = await program.start());
  board = canvasUi(page);
}

before(async () => {
  if (skip) return;
  platform = await startFakePlatform({ users: [{ id: USER_ID, username: "lan", password: PASSWORD, email: "lan@example.com" }] });
  services = await startFakeModelServices(KEY);
  driver = await startDriver(platformAt(platform));
  await start();
  await program.signIn({ username: "lan", password: PASSWORD, userId: USER_ID });
  await ui.click("稍后在设置中配置");
  await ui.chooseOwnChannel();
  const features = ["video.generate", "image.generate", "image.edit"];
  await saveSettingsAfterSignIn(page, USER_ID, (settings) => ({
    ...settings,
    providerMode: "custom",
    videoApiServices: [...settings.videoApiServices, ownService(VIDEO_SERVICE, "E2E 视频服务", services.url, "seedance-video")],
    activeVideoApiServiceId: VIDEO_SERVICE,
    imageApiServices: [...settings.imageApiServices, ownService(IMAGE_SERVICE, "E2E 图像服务", services.url + "/v1", "seedance-image")],
    activeImageApiServiceId: IMAGE_SERVICE,
    modelLibrary: [
      ...settings.modelLibrary,
      modelRecord("video", VIDEO_SERVICE, "seedance-2.0-fast", ["video-generation"]),
      modelRecord("image", IMAGE_SERVICE, "seedream-4", ["image-generation", "image-edit"]),
    ],
    modelPools: [
      ...settings.modelPools.filter((pool) => !features.includes(pool.featureId)),
      { featureId: "video.generate", modelIds: [VIDEO_RECORD], defaultModelId: VIDEO_RECORD },
      { featureId: "image.generate", modelIds: [IMAGE_RECORD], defaultModelId: IMAGE_RECORD },
      { featureId: "image.edit", modelIds: [IMAGE_RECORD], defaultModelId: IMAGE_RECORD },
    ],
    canvasAutoSaveIntervalSeconds: 10,
  }));
  for (const serviceId of [VIDEO_SERVICE, IMAGE_SERVICE]) {
    assert.equal(await program.resolved("store_service_secret", { serviceId, value: KEY, expectedAccountId: USER_ID }), true);
  }
  // The canvas reads its autosave interval as the program starts.
  await page.close();
  await start();
  await waitFor("the restored session", async () => (await program.snapshot()).userId === USER_ID);
});

after(async () => {
  await page?.close().catch(() => undefined);
  await driver?.stop();
  await platform?.close();
  services?.stop();
});

// The open project as the page keeps it: page storage takes the projects once the changes have rested half a second.
const openProject = () =>
  page.executeAsync(`const done = arguments[arguments.length - 1]; setTimeout(done, 700);`).then(() => page.execute(`const list = JSON.parse(localStorage.getItem("vl-infinite-canvas-projects") || "[]");
                const id = localStorage.getItem("vl-infinite-canvas-active-project");
                return list.find((project) => project.id === id) ?? null;`));
const nodeOf = async (kind, board = "video") => (await openProject()).nodes.find((node) => node.kind === kind && (node.board ?? "video") === board);
const boxOf = (selector) =>
  page.execute(`const box = document.querySelector(arguments[0]).getBoundingClientRect();
                return { left: box.left, top: box.top, right: box.right, bottom: box.bottom, width: box.width, height: box.height };`, [selector]);
const dockedEdges = () => page.execute(`return document.querySelectorAll(".vl-board-link--dock").length;`);
const zoom = async () => (await openProject()).viewport.zoom;

// A prompt node and an output node new on the board, the prompt dropped with its right edge a few pixels short of
// the output's left edge, its top level with it.
async function dockPromptOnNewOutput(boardName, outputName) {
  await ui.click(boardName, ".vl-canvas__boards");
  await ui.click("提示词", ".vl-canvas__picker");
  await ui.click(outputName, ".vl-canvas__picker");
  await waitFor("two nodes", async () => (await board.nodeCount("prompt")) === 1 && (await board.nodeCount("result")) === 1);
  await board.moveAside(OUTPUT);
  await ui.click("适应画布");
  await waitFor("the docked link", async () => {
    const prompt = await boxOf(PROMPT);
    const output = await boxOf(OUTPUT);
    await board.drag(`${PROMPT} .vl-board-node__title`, { dx: Math.round(output.left - prompt.right - 6), dy: Math.round(output.top - prompt.top + 20) });
    return (await dockedEdges()) === 1;
  });
}

test("a prompt node dropped against a video output node's left side docks to it and then moves with it", { skip }, async () => {
  await ui.click("无限画布");
  await ui.click("项目");
  await ui.click("新建项目");
  await ui.click("项目");
  await dockPromptOnNewOutput("视频", "视频输出");
  const project = await openProject();
  const [prompt, output] = [await nodeOf("prompt"), await nodeOf("result")];
  assert.deepEqual(project.links.map(({ sourceId, targetId, side, mode }) => ({ sourceId, targetId, side, mode })), [
    { sourceId: prompt.id, targetId: output.id, side: "left", mode: "dock" },
  ]);
  // Snapped to the docking gap, whatever the pointer's last step was.
  assert.equal(Math.round(output.position.x - (prompt.position.x + prompt.width)), 10);
  await board.saveScreenshot("canvas-board-docked");

  // Dragging the output node takes the docked prompt along by the same distance.
  const before = { prompt: await boxOf(PROMPT), output: await boxOf(OUTPUT) };
  await waitFor("the output node moved", async () => {
    await board.drag(`${OUTPUT} .vl-board-node__title`, { dx: 0, dy: 120 });
    return (await boxOf(OUTPUT)).top > before.output.top + 60;
  });
  const moved = { prompt: await boxOf(PROMPT), output: await boxOf(OUTPUT) };
  assert.ok(Math.abs(moved.prompt.top - before.prompt.top - (moved.output.top - before.output.top)) < 2, JSON.stringify({ before, moved }));
  assert.ok(Math.abs(moved.prompt.left - before.prompt.left) < 2, JSON.stringify({ before, moved }));
  assert.equal(await dockedEdges(), 1);
});

test("a resized node keeps its size through autosave and a restart", { skip }, async () => {
  // The whole node in view, so its corner handle has room to move.
  await ui.click("适应画布");
  await ui.pointerClick(`${OUTPUT} .vl-board-node__title`);
  const handle = `.react-flow__node:has(${OUTPUT}) .react-flow__resize-control.handle.bottom.right`;
  await waitFor("the resize handles of the selected node", () => ui.exists(handle));
  const before = await boxOf(OUTPUT);
  await board.drag(handle, { dx: 150, dy: 60 });
  await waitFor("the wider node", async () => (await boxOf(OUTPUT)).width > before.width + 100);
  const scale = await zoom();
  const sized = await nodeOf("result");
  assert.ok(Math.abs(sized.width - (before.width + 150) / scale) < 4, `${sized.width} after ${before.width} at ${scale}`);
  assert.ok(Math.abs(sized.height - (before.height + 60) / scale) < 4, `${sized.height} after ${before.height} at ${scale}`);
  const drawn = await boxOf(OUTPUT);
  assert.ok(Math.abs(drawn.height - sized.height * scale) < 3, JSON.stringify({ drawn, sized, scale }));

  await waitFor("the saved project", async () => (await ui.text(".vl-canvas-projects__save")) === "已保存到本地", 30000);
  await page.close();
  await start();
  await waitFor("the restored session", async () => (await program.snapshot()).userId === USER_ID);
  await ui.click("无限画布");
  await ui.click("视频", ".vl-canvas__boards");
  await waitFor("the output node", async () => (await board.nodeCount("result")) === 1);
  const restored = await nodeOf("result");
  assert.deepEqual({ width: restored.width, height: restored.height }, { width: sized.width, height: sized.height });
  const again = await boxOf(OUTPUT);
  const scaleAgain = await zoom();
  assert.ok(Math.abs(again.width - sized.width * scaleAgain) < 3 && Math.abs(again.height - sized.height * scaleAgain) < 3, JSON.stringify({ again, sized, scaleAgain }));
  await waitFor("the docked link again", async () => (await dockedEdges()) === 1);
  await ui.click("适应画布");
  await board.saveScreenshot("canvas-board-resized");
});

test("a running video output node counts its elapsed time", { skip }, async () => {
  await ui.fill("提示词", "雨夜的霓虹街道，镜头缓慢横移");
  await services.control("/__fake/routes", { method: "POST", path: "/v1/videos", once: true, body: { id: REMOTE_ID, status: "queued" } });
  // The task stays running for as long as the test looks at it.
  await services.control("/__fake/routes", { method: "GET", path: `/v1/videos/${REMOTE_ID}`, body: { id: REMOTE_ID, status: "running", progress: 30 } });
  await ui.click("生成", OUTPUT);
  const elapsed = `${OUTPUT} .vl-board-node__elapsed`;
  await waitFor("the running badge", () => ui.exists(elapsed), 30000);
  assert.match(await ui.text(`${OUTPUT} .vl-board-node__badge`), /^运行中 · \d+s$/);
  const first = Number.parseInt(await ui.text(elapsed), 10);
  await waitFor("the counter going on", async () => Number.parseInt(await ui.text(elapsed), 10) >= first + 2, 15000);
  await ui.click("适应画布");
  await board.saveScreenshot("canvas-board-running");
  // The badge goes with the run: once the node stops following the task, it is idle again.
  await ui.click("停止", OUTPUT);
  await waitFor("the idle node", async () => !(await ui.exists(elapsed)));
});

test("a docked prompt node pulled away from the output node lets go", { skip }, async () => {
  await waitFor("the prompt moved away", async () => {
    await board.drag(`${PROMPT} .vl-board-node__title`, { dx: -200, dy: 0 });
    return (await dockedEdges()) === 0;
  });
  assert.deepEqual((await openProject()).links, []);
});

test("an image run counts its time and stops from its badge, leaving the node without a result", { skip }, async () => {
  await dockPromptOnNewOutput("图像", "图像");
  await ui.fill("提示词", "晨雾中的竹林");

  // The image service keeps the task running for as long as the test looks at it.
  await services.control("/__fake/state", { seedanceImages: { pollsBeforeDone: 100000, points: 8 } });
  await ui.click("生成", OUTPUT);
  const elapsed = `${OUTPUT} .vl-board-node__elapsed`;
  await waitFor("the running badge", () => ui.exists(elapsed), 30000);
  const first = Number.parseInt(await ui.text(elapsed), 10);
  await waitFor("the counter going on", async () => Number.parseInt(await ui.text(elapsed), 10) >= first + 1, 15000);
  await board.saveScreenshot("canvas-board-image-running");
  await ui.click("停止", `${OUTPUT} .vl-board-node__badge`);
  await waitFor("the stop notice", async () => (await program.lastToast())?.title === "已停止节点");
  assert.equal((await program.lastToast()).message, "当前运行已终止，尚未完成的结果不会写入画布。");
  await waitFor("the idle node", async () => !(await ui.exists(elapsed)));
  assert.equal(await ui.exists(`${OUTPUT} .vl-board-node__output`), false);
  const output = await nodeOf("result", "image");
  assert.ok(output && output.resultOutput === undefined, JSON.stringify(output));
});

test("the project menu closes on a press outside it and on Escape", { skip }, async () => {
  await ui.click("无限画布");
  const menuOpen = () => page.execute(`return document.querySelector('.vl-canvas__bar [aria-label="项目"]').getAttribute("aria-expanded") === "true";`);
  await ui.click("项目");
  await waitFor("the menu open", menuOpen);
  await ui.pointerClick(".vl-canvas__surface .react-flow__pane");
  await waitFor("the menu closed by a press outside it", async () => !(await menuOpen()));
  await ui.click("项目");
  await waitFor("the menu open again", menuOpen);
  await page.performActions([{ type: "key", id: "keyboard", actions: [{ type: "keyDown", value: "\uE00C" }, { type: "keyUp", value: "\uE00C" }] }]);
  await page.releaseActions?.().catch(() => undefined);
  await waitFor("the menu closed by Escape", async () => !(await menuOpen()));
});
