// A reverse node in the real window against the fake model services: a generated clip picked into the node
// plays through the media server, its key frames are drawn from the <video> onto a canvas and saved as JPEG
// files in the output folder, the speech is transcribed, every frame analysed and the rewrite lands in the
// script node; a video dropped onto the node from outside the window takes the clip's place, a picture is
// refused. Groups run it too: on the video board the reverse node runs before its script node and a refused frame
// analysis stops the group; on the image board a wordless prompt node reads its picture before the image node
// edits it, and the items it read run as edits of that picture. Screenshots of the board after the run, after the
// drop and after the group runs go to e2e-output.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { startFakePlatform } from "../fakes/platform/server.mjs";
import { canvasUi } from "./canvas_ui.mjs";
import { fakeServicesBinary, startFakeModelServices } from "./fake_model_services.mjs";
import { gradientPng } from "./pictures.mjs";
import { dropFilesOnto, dropSkip, modelRecord, ownService, saveSettingsAfterSignIn, waitFor } from "./page_ui.mjs";
import { platformAt, startDriver, workDir } from "./webdriver.mjs";
import { outputDir, programSession } from "./program_session.mjs";

const skip = fakeServicesBinary ? false : "the fake model services are not built";

const USER_ID = "user-qiu";
const PASSWORD = "reverse e2e password";
const KEY = "sk-e2e-reverse-0123456789abcdef";
const TEXT_SERVICE = "e2e-reverse-text";
const record = (modelId) => `text:${TEXT_SERVICE}:${modelId}`;
const IMAGE_SERVICE = "e2e-reverse-image";
const IMAGE_RECORD = `image:${IMAGE_SERVICE}:seedream-4`;
const TRANSCRIPT = "今天的海风有点大，我们去灯塔看看。";
const FRAME_PROMPT = "海边灯塔，夕阳逆光，镜头缓慢推近。";
const dialogAnswers = join(workDir, "reverse-dialog-answer.json");
const framesRoot = join(workDir, "reverse-output");
const clip = join(workDir, "灯塔 clip.mp4");
const ferry = join(workDir, "渡口.mp4");
const picture = join(workDir, "渡口.png");

let platform;
let services;
let driver;
let page;
let ui;

const program = programSession(() => driver);
const { resolved, snapshot, toasts, screenshot } = program;


async function start() {
  ({ page, ui } = await program.start());
}

// One chat service on the fake serves all three reverse features, each with its own model in its pool.
async function configureServices() {
  const model = (modelId, capabilities) => ({
    id: record(modelId), serviceKind: "chat", serviceId: TEXT_SERVICE, modelId, name: modelId, category: "text", capabilities,
    source: "manual", protocol: null, protocolExplicit: false, pointsCost: null,
  });
  const features = {
    "text.reverse.video.speech": "whisper-1",
    "text.reverse.video.visual": "gpt-4o",
    "text.reverse.video.rewrite": "gpt-4o-mini",
    "text.reverse.image": "gpt-4o",
  };
  // The image board's edits go to an image service of the same fake.
  const imageFeatures = ["image.generate", "image.edit"];
  const saved = await saveSettingsAfterSignIn(page, USER_ID, (settings) => ({
    ...settings,
    providerMode: "custom",
    outputDirectory: framesRoot,
    promptApiServices: [
      ...settings.promptApiServices,
      { id: TEXT_SERVICE, name: "E2E 反推服务", baseUrl: services.url, protocol: "openai-chat", builtin: false, keyConfigured: false },
    ],
    activePromptApiServiceId: TEXT_SERVICE,
    imageApiServices: [...settings.imageApiServices, ownService(IMAGE_SERVICE, "E2E 图像服务", services.url + "/v1", "seedance-image")],
    activeImageApiServiceId: IMAGE_SERVICE,
    modelLibrary: [
      ...settings.modelLibrary, model("whisper-1", ["speech-to-text"]), model("gpt-4o", ["vision"]), model("gpt-4o-mini", ["chat"]),
      modelRecord("image", IMAGE_SERVICE, "seedream-4", ["image-generation", "image-edit"]),
    ],
    modelPools: [
      ...settings.modelPools.filter((pool) => !(pool.featureId in features) && !imageFeatures.includes(pool.featureId)),
      ...Object.entries(features).map(([featureId, modelId]) => ({ featureId, modelIds: [record(modelId)], defaultModelId: record(modelId) })),
      ...imageFeatures.map((featureId) => ({ featureId, modelIds: [IMAGE_RECORD], defaultModelId: IMAGE_RECORD })),
    ],
    videoReverseVisualPromptTemplate: "第 {{frame_index}} 帧，共 {{total}} 帧，时间 {{timestamp}} 秒：描述画面。",
    videoReverseRewritePromptTemplate: "把画面与台词整理成脚本。\n画面：\n{{visual_prompts}}\n台词：{{transcript}}",
  }));
  assert.equal(saved.outputDirectory, framesRoot);
  for (const serviceId of [TEXT_SERVICE, IMAGE_SERVICE]) {
    assert.equal(await resolved("store_service_secret", { serviceId, value: KEY, expectedAccountId: USER_ID }), true);
  }
}

before(async () => {
  if (skip) return;
  execFileSync("ffmpeg", [
    "-v", "error", "-y",
    "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=3",
    "-f", "lavfi", "-i", "sine=frequency=440:duration=3",
    "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-movflags", "+faststart", "-shortest", clip,
  ]);
  execFileSync("ffmpeg", [
    "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2",
    "-c:v", "libx264", "-pix_fmt", "yuv420p", "-movflags", "+faststart", ferry,
  ]);
  writeFileSync(picture, gradientPng(64, 48));
  platform = await startFakePlatform({ users: [{ id: USER_ID, username: "qiu", password: PASSWORD, email: "qiu@example.com" }] });
  services = await startFakeModelServices(KEY);
  driver = await startDriver({ ...platformAt(platform), VELMORA_TEST_DIALOG_ANSWERS: dialogAnswers });
  await start();
  await program.signIn({ username: "qiu", password: PASSWORD, userId: USER_ID });
  await ui.click("稍后在设置中配置");
  await ui.chooseOwnChannel();
  await configureServices();
  await page.close();
  await start();
  await waitFor("the restored session", async () => (await snapshot()).userId === USER_ID);
  await services.control("/__fake/state", { transcript: TRANSCRIPT, chatAnswer: FRAME_PROMPT });
});

after(async () => {
  await page?.close().catch(() => undefined);
  await driver?.stop();
  await platform?.close();
  services?.stop();
});

const nodeText = (id) => page.execute(`return document.querySelector('[data-node-id="${id}"]')?.innerText ?? "";`, []);
const promptOf = (id) => page.execute(`return document.querySelector('[data-node-id="${id}"] textarea')?.value ?? null;`, []);

test("a reverse node turns a local video into key frames, a transcript, frame prompts and a script", { skip }, async () => {
  await ui.click("无限画布");
  await ui.click("视频", ".vl-canvas__boards");
  await ui.click("视频反推", ".vl-canvas__picker");
  await waitFor("the reverse node", () => ui.exists('[data-node-kind="reverse"]'));

  writeFileSync(dialogAnswers, JSON.stringify([clip]));
  await ui.click("选择视频", '[data-node-kind="reverse"]');
  // The preview plays the clip through the media server; its duration tells that it loaded.
  const duration = await waitFor("the preview's duration", () =>
    page.execute(`const video = document.querySelector("[data-reverse-preview]"); return video && video.duration > 0 ? video.duration : null;`),
  );
  assert.ok(Math.abs(duration - 3) < 0.2, `duration ${duration}`);
  await ui.waitForText('[data-node-kind="reverse"]', "直接加载 · 优先使用");

  await ui.click("开始完整反推", '[data-node-kind="reverse"]');
  await waitFor("the finished run", async () => (await nodeText(await reverseId())).includes("Agent 完成 · 5 张关键帧"), 90000);
  assert.ok((await toasts()).includes("success|视频反推 Agent 已完成|已并行分析 5 张关键帧，并将画面提示词与台词统一重写成脚本。"));

  // Five JPEG files in the output folder's key-frame folder, each a real picture of the clip's own size.
  const folder = join(framesRoot, "视频反推");
  const files = readdirSync(folder).filter((name) => name.endsWith(".jpg"));
  assert.equal(files.length, 5, files.join(", "));
  mkdirSync(outputDir, { recursive: true });
  const frames = files.sort().map((name) => [name, readFileSync(join(folder, name))]);
  frames.forEach(([, bytes], index) => writeFileSync(join(outputDir, `reverse-node-frame-${index + 1}.jpg`), bytes));
  for (const [name, bytes] of frames) {
    assert.deepEqual([...bytes.subarray(0, 3)], [0xff, 0xd8, 0xff], name);
    assert.ok(bytes.length > 3000, `${name} holds ${bytes.length} bytes`);
    assert.match(name, /^\d{8}-\d{9}-视频反推-\d+(\.\d)?s\.jpg$/);
  }
  const state = await page.execute(`return [...document.querySelectorAll("[data-step]")].map((el) => el.dataset.state);`);
  assert.deepEqual(state, ["completed", "completed", "completed", "completed"]);

  // The board draws only the nodes in view: fit it so every companion node is in the page.
  await ui.click("适应画布");
  await waitFor("the companion nodes in view", () =>
    page.execute(`return document.querySelectorAll(".vl-board-node").length >= 5;`));
  const companions = await page.execute(
    `return Object.fromEntries([...document.querySelectorAll(".vl-board-node")].map((el) => [el.querySelector(".vl-board-node__title span").textContent, el.dataset.nodeId]));`,
  );
  assert.equal(await promptOf(companions["台词识别"]), TRANSCRIPT);
  assert.equal(await promptOf(companions["统一重写脚本"]), FRAME_PROMPT);
  const items = await page.execute(`return [...document.querySelectorAll('[data-node-id="${companions["画面提示词"]}"] .vl-board-node__items li')].map((li) => li.textContent);`);
  assert.deepEqual(items.map((text) => text.replace(FRAME_PROMPT, "").trim()), ["画面 1 · 0.00s", "画面 2 · 0.73s", "画面 3 · 1.46s", "画面 4 · 2.19s", "画面 5 · 2.92s"]);
  // The saved frames show on the key-frame node, served by the media server.
  const thumbs = () => page.execute(`return [...document.querySelectorAll('[data-node-id="${companions["关键帧素材"]}"] img')].map((img) => img.naturalWidth);`);
  await waitFor("the key-frame thumbnails", async () => (await thumbs()).filter((width) => width === 320).length === 5);

  // The fake saw one transcription of the clip, five single-frame analyses and the rewrite of all five.
  const requests = await services.requests();
  const chats = requests.filter((entry) => entry.target.endsWith("/chat/completions")).map((entry) => JSON.parse(entry.body));
  assert.equal(requests.filter((entry) => entry.target.endsWith("/audio/transcriptions")).length, 1);
  const frameChats = chats.filter((body) => Array.isArray(body.messages[0].content));
  assert.equal(frameChats.length, 5);
  assert.ok(frameChats.every((body) => body.model === "gpt-4o" && body.messages[0].content[1].image_url.url.startsWith("data:image/jpeg;base64,")));
  const rewrite = chats.find((body) => typeof body.messages[0].content === "string");
  assert.equal(rewrite.model, "gpt-4o-mini");
  assert.ok(rewrite.messages[0].content.includes(`【画面 5】\n${FRAME_PROMPT}`) && rewrite.messages[0].content.includes(TRANSCRIPT));

  await ui.click("适应画布");
  await screenshot("reverse-node-completed");
});

const reverseId = () => page.execute(`return document.querySelector('[data-node-kind="reverse"]').dataset.nodeId;`);

test("a video dropped onto the reverse node from outside the window plays in it, and a picture is refused", { skip: skip || dropSkip }, async () => {
  const node = '[data-node-kind="reverse"] .vl-reverse';
  await ui.click("适应画布");
  await dropFilesOnto(page, node, ferry);
  // The dropped film plays through the media server: the shell let the page show it because it was dropped.
  const duration = await waitFor("the dropped film's duration", () =>
    page.execute(`const video = document.querySelector("[data-reverse-preview]"); return video && video.src.includes(encodeURIComponent("渡口")) && video.duration > 0 ? video.duration : null;`),
  );
  assert.ok(Math.abs(duration - 2) < 0.2, `duration ${duration}`);
  await ui.waitForText('[data-node-kind="reverse"]', "直接加载 · 优先使用");
  // A new video starts the node over: its steps are pending and its companions hold nothing of the old clip.
  assert.deepEqual(await page.execute(`return [...document.querySelectorAll("[data-step]")].map((el) => el.dataset.state);`), ["pending", "pending", "pending", "pending"]);
  await waitFor("the emptied companions", () =>
    page.execute(`const nodes = [...document.querySelectorAll(".vl-board-node")].filter((el) => !el.matches('[data-node-kind="reverse"]'));
      return nodes.length === 4 && nodes.every((el) => el.querySelectorAll("img").length === 0 && [...el.querySelectorAll("textarea")].every((area) => area.value === ""));`));
  await screenshot("reverse-node-dropped-video");

  await dropFilesOnto(page, node, picture);
  await waitFor("the refusal", async () => (await toasts()).includes("info|请拖入 MP4 视频|视频反推节点只接收视频文件，图片仍可拖入图像节点。"));
  assert.ok((await page.execute(`return document.querySelector("[data-reverse-preview]").src;`)).includes(encodeURIComponent("渡口")));
});

// A group of the reverse node and its script node: the reverse node runs first, the script node (a prompt of the
// video board, nothing to run on its own) is passed over and not counted; a frame analysis the service refuses
// stops the group on the reverse node with the node's own error.
test("a group runs its reverse node first, counts only the nodes that ran and stops at a failed analysis", { skip }, async () => {
  const board = canvasUi(page);
  writeFileSync(dialogAnswers, JSON.stringify([clip]));
  await ui.click("选择视频", '[data-node-kind="reverse"]');
  await waitFor("the clip in the preview", () =>
    page.execute(`const video = document.querySelector("[data-reverse-preview]"); return Boolean(video && video.src.includes(encodeURIComponent("灯塔")) && video.duration > 0);`),
  );
  await ui.click("适应画布");
  const script = await page.execute(
    `return [...document.querySelectorAll(".vl-board-node")].find((el) => el.querySelector(".vl-board-node__title span").textContent === "统一重写脚本").dataset.nodeId;`,
  );
  const members = ['[data-node-kind="reverse"]', `[data-node-id="${script}"]`];
  await board.groupNodes(members, async () => (await toasts()).includes("success|已建立分组|2 个节点会作为一个视觉分组保存。"));

  const before = (await services.requests()).length;
  await ui.click("运行分组 1");
  await waitFor("the group's end", async () => (await toasts()).some((toast) => toast.includes("|分组运行")), 90000);
  assert.ok((await toasts()).includes("success|分组运行完成|已按上下游顺序运行 1 个节点。"), JSON.stringify(await toasts()));
  assert.equal(await promptOf(script), FRAME_PROMPT);
  // The reverse node ran whole again: one more transcription, five frames and the rewrite.
  const ran = (await services.requests()).slice(before);
  assert.equal(ran.filter((entry) => entry.target.endsWith("/audio/transcriptions")).length, 1);
  assert.equal(ran.filter((entry) => entry.target.endsWith("/chat/completions")).length, 6);
  await ui.click("适应画布");
  await program.screenshotBothThemes("reverse-group-run-done");

  await services.control("/__fake/routes", { method: "POST", path: "/v1/chat/completions", status: 500, body: { error: { message: "frame analysis is down" } } });
  const failedBefore = (await services.requests()).length;
  await ui.click("运行分组 1");
  await waitFor("the group's failure", async () => (await toasts()).some((toast) => toast.startsWith("error|分组运行失败|")), 90000);
  const failure = (await toasts()).find((toast) => toast.startsWith("error|分组运行失败|"));
  assert.ok(failure.length > "error|分组运行失败|".length, failure);
  assert.equal(await ui.exists('[data-node-kind="reverse"].vl-board-node--marked'), true);
  // No rewrite was asked once the frames failed.
  const failedRun = (await services.requests()).slice(failedBefore).filter((entry) => entry.target.endsWith("/chat/completions"));
  assert.ok(failedRun.every((entry) => Array.isArray(JSON.parse(entry.body).messages[0].content)), "a rewrite was sent after the failure");
  await program.screenshotBothThemes("reverse-group-run-failed");
});

// On the image board a prompt node without words between a picture and an image node: the group reads the picture
// into the prompt (the image reverse analysis), then runs the image node as an edit of the picture with what was
// read; the picture's own node, fed by no prompt, does not run and is not counted.
test("an image-board group reads a picture into a wordless prompt, then edits the picture with it", { skip }, async () => {
  const board = canvasUi(page);
  // The refusal scripted for the group before goes; the reset also forgets the key and the answers.
  await services.control("/__fake/reset", {});
  await services.control("/__fake/state", { keys: [KEY], transcript: TRANSCRIPT, chatAnswer: FRAME_PROMPT });
  await ui.click("图像", ".vl-canvas__boards");
  await ui.click("图像", ".vl-canvas__picker");
  await waitFor("the picture node", async () => (await board.nodeCount("result")) === 1);
  const source = `[data-node-id="${await page.execute(`return document.querySelector('[data-node-kind="result"]').dataset.nodeId;`)}"]`;
  writeFileSync(dialogAnswers, JSON.stringify([picture]));
  await ui.click("添加素材", source);
  await waitFor("the picture on its node", () => ui.exists(`${source} .vl-board-node__thumbs img`));
  await ui.click("提示词", ".vl-canvas__picker");
  await waitFor("the prompt node", async () => (await board.nodeCount("prompt")) === 1);
  await board.moveAside('[data-node-kind="prompt"]');
  await ui.click("适应画布");
  await board.link(source, '[data-node-kind="prompt"]', 1);
  // The edit finds no image node yet: it makes one beside the prompt and links it.
  await ui.click("图像编辑", '[data-node-kind="prompt"]');
  await waitFor("the made image node", async () => (await board.nodeCount("result")) === 2);
  assert.ok((await toasts()).includes("info|已创建图像节点|请先设置图片画幅、画质和模型，再点击“文生图”开始生成。"));
  await ui.click("适应画布");
  const output = `[data-node-id="${await page.execute(
    `return [...document.querySelectorAll('[data-node-kind="result"]')].find((el) => !el.matches(arguments[0])).dataset.nodeId;`,
    [source],
  )}"]`;
  await board.groupNodes([source, '[data-node-kind="prompt"]', output], async () => (await toasts()).includes("success|已建立分组|3 个节点会作为一个视觉分组保存。"));

  await services.control("/__fake/state", { seedanceImages: { pollsBeforeDone: 1, points: 8 } });
  const before = (await services.requests()).length;
  const group = await page.execute(`return [...document.querySelectorAll(".vl-canvas__groups button")].map((button) => button.getAttribute("aria-label"));`);
  assert.equal(group.length, 1, JSON.stringify(group));
  // Notices fade: each one seen after the click is kept, the ones already shown before it left out.
  const shownBefore = new Set(await toasts());
  const seen = new Set();
  const groupEnd = async () => {
    for (const toast of await toasts()) if (!shownBefore.has(toast)) seen.add(toast);
    return [...seen].find((toast) => toast.includes("|分组运行"));
  };
  await ui.click(group[0]);
  const end = await waitFor("the group's end", groupEnd, 90000).catch(async (failure) => {
    failure.message += ` ${JSON.stringify([...seen])} ${JSON.stringify((await services.requests()).slice(before).map((entry) => `${entry.method} ${entry.target}`))}`;
    throw failure;
  });
  assert.equal(end, "success|分组运行完成|已按上下游顺序运行 2 个节点。", JSON.stringify([...seen]));
  assert.ok(seen.has("success|图像反推完成|已并行产出 1 份画面提示词。"), JSON.stringify([...seen]));
  await waitFor("the edited picture", () =>
    page.execute(`const img = document.querySelector(arguments[0] + " .vl-board-node__output img"); return Boolean(img && img.complete && img.naturalWidth > 0);`, [output]),
  );
  assert.equal(await ui.exists(`${source} .vl-board-node__output`), false, "the picture's own node ran");
  const items = await page.execute(`return [...document.querySelectorAll('[data-node-kind="prompt"] .vl-board-node__items li')].map((li) => li.textContent);`);
  assert.ok(items.length === 1 && items[0].includes(FRAME_PROMPT), JSON.stringify(items));
  // One reading of the picture, then one edit that carries what was read and the picture.
  const sent = (await services.requests()).slice(before);
  const readings = sent.filter((entry) => entry.target.endsWith("/chat/completions")).map((entry) => JSON.parse(entry.body));
  assert.equal(readings.length, 1);
  assert.equal(readings[0].model, "gpt-4o");
  assert.ok(JSON.stringify(readings[0].messages).includes("data:image/"), "the picture was not read");
  const edits = sent.filter((entry) => entry.method === "POST" && entry.target.startsWith("/v1/image/generations"));
  assert.equal(edits.length, 1);
  assert.ok(edits[0].body.includes("这是多图图像编辑任务") && edits[0].body.includes(FRAME_PROMPT), edits[0].body.slice(0, 400));
  await ui.click("适应画布");
  await program.screenshotBothThemes("canvas-image-group-run");
});

// The prompt node now holds what was read as an item: its own "图像编辑" runs the item as an edit of the picture
// upstream, into the image node it feeds.
test("the prompt node's items run as edits of the picture upstream", { skip }, async () => {
  const before = (await services.requests()).length;
  const shownBefore = new Set(await toasts());
  const seen = new Set();
  await ui.click("图像编辑", '[data-node-kind="prompt"]');
  await waitFor("the items' notice", async () => {
    for (const toast of await toasts()) if (!shownBefore.has(toast)) seen.add(toast);
    return [...seen].some((toast) => toast.includes("|提示词"));
  }, 60000);
  assert.ok(seen.has("success|提示词已并行生成|已生成 1 张图片，结果已写入图片输出节点。"), JSON.stringify([...seen]));
  const edits = (await services.requests()).slice(before).filter((entry) => entry.method === "POST" && entry.target.startsWith("/v1/image/generations"));
  assert.equal(edits.length, 1);
  assert.ok(edits[0].body.includes("这是多图图像编辑任务") && edits[0].body.includes(FRAME_PROMPT), edits[0].body.slice(0, 400));
  assert.equal(await page.execute(`return document.querySelectorAll('[data-node-kind="prompt"] .vl-board-node__item--failed').length;`), 0);
  await ui.click("适应画布");
  await program.screenshotBothThemes("canvas-prompt-items-edit");
});
