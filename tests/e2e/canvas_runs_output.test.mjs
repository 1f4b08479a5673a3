// The video output node with parameters of its own, in the real window against the fake platform and the fake
// model services: the model, duration, resolution and ratio set on the node are what the video service is asked
// for; the answers of the run (the submitted task, then the finished video) come back while the task list is
// shown and are on the board when the canvas opens again, and after a restart; a Wan 3.0 model on the node
// brings its own checks, the playing time of an audio reference among them. Screenshots go to e2e-output.
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { startFakePlatform } from "../fakes/platform/server.mjs";
import { canvasUi } from "./canvas_ui.mjs";
import { fakeServicesBinary, startFakeModelServices } from "./fake_model_services.mjs";
import { saveSettingsAfterSignIn, waitFor } from "./page_ui.mjs";
import { mp4Text } from "./pictures.mjs";
import { programSession } from "./program_session.mjs";
import { platformAt, startDriver, workDir } from "./webdriver.mjs";

const skip = fakeServicesBinary ? false : "the fake model services are not built";

const USER_ID = "user-lan";
const PASSWORD = "canvas output e2e password";
const KEY = "sk-e2e-canvas-output-0123456789";
const SERVICE = "e2e-output-video";
const record = (modelId) => `video:${SERVICE}:${modelId}`;
const DEFAULT_MODEL = "seedance-2.0-fast";
const OWN_MODEL = "seedance-pro-e2e";
const WAN_MODEL = "wan-3.0-r2v";
const REMOTE_ID = "remote-output-1";
const OUTPUT = '[data-node-kind="result"]';
const dialogAnswers = join(workDir, "canvas-output-dialog-answer.json");

let platform;
let services;
let driver;
let page;
let ui;
let board;

const program = programSession(() => driver);
const { snapshot, lastToast } = program;

async function start() {
  ({ page, ui } = await program.start());
  board = canvasUi(page);
}

// Three models of one video service in the pool, the first its default; the shortest autosave interval.
async function configure() {
  const models = [DEFAULT_MODEL, OWN_MODEL, WAN_MODEL];
  await saveSettingsAfterSignIn(page, USER_ID, (settings) => ({
    ...settings,
    providerMode: "custom",
    videoApiServices: [...settings.videoApiServices, { id: SERVICE, name: "E2E 输出节点服务", baseUrl: services.url, protocol: "seedance-video", builtin: false, keyConfigured: false }],
    activeVideoApiServiceId: SERVICE,
    modelLibrary: [
      ...settings.modelLibrary,
      ...models.map((modelId) => ({
        id: record(modelId), serviceKind: "video", serviceId: SERVICE, modelId, name: modelId, category: "video", capabilities: ["video-generation"],
        source: "manual", protocol: null, protocolExplicit: false, pointsCost: null,
      })),
    ],
    modelPools: [
      ...settings.modelPools.filter((pool) => pool.featureId !== "video.generate"),
      { featureId: "video.generate", modelIds: models.map(record), defaultModelId: record(DEFAULT_MODEL) },
    ],
    outputDirectory: join(workDir, "canvas-output-works"),
    canvasAutoSaveIntervalSeconds: 10,
    uploadOptimization: "original",
  }));
  assert.equal(await program.resolved("store_service_secret", { serviceId: SERVICE, value: KEY, expectedAccountId: USER_ID }), true);
}

before(async () => {
  if (skip) return;
  platform = await startFakePlatform({ users: [{ id: USER_ID, username: "lan", password: PASSWORD, email: "lan@example.com" }] });
  services = await startFakeModelServices(KEY);
  driver = await startDriver({ ...platformAt(platform), VELMORA_TEST_DIALOG_ANSWERS: dialogAnswers });
  await start();
  await program.signIn({ username: "lan", password: PASSWORD, userId: USER_ID });
  await ui.click("稍后在设置中配置");
  await ui.chooseOwnChannel();
  await configure();
  await page.close();
  await start();
  await waitFor("the restored session", async () => (await snapshot()).userId === USER_ID);
});

after(async () => {
  await page?.close().catch(() => undefined);
  await driver?.stop();
  await platform?.close();
  services?.stop();
});

const edgeCount = () => page.execute(`return document.querySelectorAll(".react-flow__edge").length;`);

// Draws a link from one node's right handle to another's left handle until the board shows it.
async function link(from, to, links) {
  await waitFor("the link", async () => {
    await board.drag(`${from} .react-flow__handle-right`, `${to} .react-flow__handle-left`);
    return (await edgeCount()) === links;
  });
}

// A fresh project with a prompt node linked into a video output node.
async function promptIntoOutput() {
  await ui.click("无限画布");
  await ui.click("视频", ".vl-canvas__boards");
  await ui.click("项目");
  await ui.click("新建项目");
  await ui.click("项目");
  await ui.click("提示词", ".vl-canvas__picker");
  await ui.click("视频输出", ".vl-canvas__picker");
  await waitFor("two nodes", async () => (await board.nodeCount("prompt")) === 1 && (await board.nodeCount("result")) === 1);
  await board.moveAside(OUTPUT);
  await ui.click("适应画布");
  await link('[data-node-kind="prompt"]', OUTPUT, 1);
}

// The node's parameters unfold under their summary line.
const openParameters = () => page.execute(`document.querySelector(arguments[0] + " details.vl-video-output__parameters").open = true;`, [OUTPUT]);
const fieldValue = (label) =>
  page.execute(`return [...document.querySelectorAll(arguments[0] + " select, " + arguments[0] + " input")].find((el) => el.getAttribute("aria-label") === arguments[1])?.value ?? null;`, [OUTPUT, label]);
// The tasks page; its navigation entry carries the count of running tasks after its name.
const showTasks = () =>
  waitFor("the tasks page", () =>
    page.execute(`const entry = [...document.querySelectorAll(".vl-sidebar__nav button")].find((el) => el.textContent.trim().startsWith("任务")); entry?.click(); return Boolean(entry);`),
  );
const taskStatus = async (id) => (await snapshot()).tasks.find((task) => task.id === id)?.status;

test("the node's own parameters go with its run, whose answers land on the board while another page is shown", { skip }, async () => {
  await promptIntoOutput();
  await ui.fill("提示词", "雨夜的霓虹街道，镜头横移");
  await openParameters();
  await ui.fill("模型", record(OWN_MODEL), OUTPUT);
  await ui.fill("时长", "10", OUTPUT);
  await ui.fill("分辨率", "1080p", OUTPUT);
  await ui.fill("画幅", "16:9", OUTPUT);
  await waitFor("the node's parameters", async () => (await fieldValue("时长")) === "10" && (await fieldValue("画幅")) === "16:9");
  await ui.waitForText(`${OUTPUT} .vl-video-output__choices`, `${OWN_MODEL} · 10 · 1080p · 16:9`);
  await board.saveScreenshot("canvas-output-own-parameters");

  // The service takes its time to accept the task and then keeps it running until told otherwise.
  await services.control("/__fake/routes", { method: "POST", path: "/v1/videos", once: true, delayMs: 4000, body: { id: REMOTE_ID, status: "queued" } });
  await services.control("/__fake/routes", { method: "GET", path: `/v1/videos/${REMOTE_ID}`, body: { id: REMOTE_ID, status: "running", progress: 30 } });
  await ui.click("生成", OUTPUT);
  await showTasks();
  await waitFor("the request at the video service", async () => (await services.requests()).some((request) => request.method === "POST" && request.target === "/v1/videos"));
  const sent = JSON.parse((await services.requests()).find((request) => request.method === "POST" && request.target === "/v1/videos").body);
  assert.equal(sent.model, OWN_MODEL);
  assert.equal(sent.seconds, "10");
  assert.equal(sent.prompt.includes("雨夜的霓虹街道"), true, JSON.stringify(sent));
  assert.deepEqual([sent.metadata.resolution, sent.metadata.ratio], ["1080p", "16:9"]);

  // The submission answers while the task list is shown; the task runs, then finishes there.
  const taskId = await waitFor("the submitted task", async () => (await snapshot()).tasks[0]?.id, 30000);
  await waitFor("the running task", async () => (await taskStatus(taskId)) === "in_progress", 30000);
  // The node took the task it submitted while the board was not shown, and follows it.
  await ui.click("无限画布");
  await ui.waitForText(`${OUTPUT} .vl-board-node__summary`, "正在生成视频 30%");
  assert.equal(await ui.exists(`${OUTPUT} video`), false);
  await board.saveScreenshot("canvas-output-following");
  await showTasks();
  await services.control("/__fake/routes", { method: "GET", path: `/v1/videos/${REMOTE_ID}`, body: { id: REMOTE_ID, status: "succeeded", video_url: `${services.url}/media/${REMOTE_ID}.mp4` } });
  await services.control("/__fake/routes", { method: "GET", path: `/media/${REMOTE_ID}.mp4`, headers: { "content-type": "video/mp4" }, body: mp4Text("fake mp4 bytes of the output node") });
  await waitFor("the finished task", async () => (await taskStatus(taskId)) === "completed", 60000);
  assert.equal(await ui.exists(OUTPUT), false);

  await ui.click("无限画布");
  await waitFor("the video in the output node", () => ui.exists(`${OUTPUT} video`), 20000);
  await ui.waitForText(".vl-canvas-history", "视频输出");
  await board.saveScreenshot("canvas-output-answered-elsewhere");

  await waitFor("the saved project", async () => (await ui.text(".vl-canvas-projects__save")) === "已保存到本地", 30000);
  await page.close();
  await start();
  await waitFor("the restored session", async () => (await snapshot()).userId === USER_ID);
  await ui.click("无限画布");
  await ui.click("视频", ".vl-canvas__boards");
  await waitFor("the video after the restart", () => ui.exists(`${OUTPUT} video`), 20000);
  await ui.waitForText(".vl-canvas-history", "视频输出");
  assert.deepEqual([await fieldValue("模型"), await fieldValue("时长"), await fieldValue("分辨率"), await fieldValue("画幅")], [record(OWN_MODEL), "10", "1080p", "16:9"]);
});

// A silent PCM WAV file of the given playing time.
function silentWav(seconds, rate = 8000) {
  const samples = rate * seconds;
  const wav = Buffer.alloc(44 + samples, 0x80);
  wav.write("RIFF", 0);
  wav.writeUInt32LE(36 + samples, 4);
  wav.write("WAVEfmt ", 8);
  wav.writeUInt32LE(16, 16);
  wav.writeUInt16LE(1, 20);
  wav.writeUInt16LE(1, 22);
  wav.writeUInt32LE(rate, 24);
  wav.writeUInt32LE(rate, 28);
  wav.writeUInt16LE(1, 32);
  wav.writeUInt16LE(8, 34);
  wav.write("data", 36);
  wav.writeUInt32LE(samples, 40);
  return wav;
}

test("a Wan 3.0 model on the node refuses what its rules refuse, a reference playing too long among them", { skip }, async () => {
  await promptIntoOutput();
  await openParameters();
  await ui.fill("模型", record(WAN_MODEL), OUTPUT);
  await ui.waitForText(`${OUTPUT} .vl-video-output__modes`, "Wan 3.0 参考生成");
  const refusal = async (title, message) => {
    await ui.click("生成", OUTPUT);
    await waitFor(`the notice "${message}"`, async () => {
      const last = await lastToast();
      return last?.title === title && last?.message === message;
    });
  };
  await refusal("还不能生成", "Wan 3.0 需要填写视频描述");
  await ui.fill("提示词", "海浪拍打礁石");
  await ui.fill("参考文档 URL（与网页二选一）", "https://docs.example/brief.pdf", OUTPUT);
  await ui.fill("参考网页 URL", "https://site.example/", OUTPUT);
  await refusal("还不能生成", "文档参考和网页参考不能同时使用");
  await ui.fill("参考网页 URL", "", OUTPUT);

  // An audio reference of 20 seconds reaches the prompt through a media node.
  await ui.click("图像", ".vl-canvas__picker");
  await waitFor("the media node", async () => (await board.nodeCount("media")) === 1);
  await board.drag('[data-node-kind="media"] .vl-board-node__title', { dx: 0, dy: 420 });
  await ui.click("适应画布");
  const long = join(workDir, "二十秒.wav");
  writeFileSync(long, silentWav(20));
  writeFileSync(dialogAnswers, JSON.stringify([long]));
  await ui.click("添加素材", '[data-node-kind="media"]');
  await ui.waitForText('[data-node-kind="media"] .vl-board-node__thumbs', "二十秒.wav");
  await link('[data-node-kind="media"]', '[data-node-kind="prompt"]', 2);
  await refusal("提交失败", "Wan 3.0 参考素材“二十秒.wav”须为 1–15 秒");
  await board.saveScreenshot("canvas-output-wan-refusal");
  const wanRequests = (await services.requests()).filter((request) => request.target.startsWith("/v1/video/generations"));
  assert.deepEqual(wanRequests, []);
});
