// The canvas and the works library at work in the real window, against the fake platform and the fake model
// services: a new project's video board runs a prompt through a video output node until the video shows in the
// node and the board history; the image board generates an image from a prompt and a reference, and undo of a
// change made while it ran keeps the image; after a restart
// both boards are as they were left; the works library filters, favourites, reuses (a new board) and deletes the
// generated work; and a
// legacy folder is previewed and imported from the library page. Screenshots of both boards and the library go
// to e2e-output.
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { execFileSync } from "node:child_process";
import { after, before, test } from "node:test";
import { startFakePlatform } from "../fakes/platform/server.mjs";
import { canvasUi } from "./canvas_ui.mjs";
import { fakeServicesBinary, startFakeModelServices } from "./fake_model_services.mjs";
import { modelRecord, ownService, saveSettingsAfterSignIn, waitFor } from "./page_ui.mjs";
import { platformAt, startDriver, workDir } from "./webdriver.mjs";
import { gradientPng, mp4Text } from "./pictures.mjs";
import { programSession } from "./program_session.mjs";

const skip = fakeServicesBinary ? false : "the fake model services are not built";

const USER_ID = "user-yun";
const PASSWORD = "canvas runs e2e password";
const KEY = "sk-e2e-canvas-0123456789abcdef";
const VIDEO_SERVICE = "e2e-canvas-video";
const IMAGE_SERVICE = "e2e-canvas-image";
const VIDEO_RECORD = `video:${VIDEO_SERVICE}:seedance-2.0-fast`;
const IMAGE_RECORD = `image:${IMAGE_SERVICE}:seedream-4`;
const REMOTE_ID = "remote-canvas-1";
const VIDEO_BYTES = mp4Text("fake mp4 bytes of the canvas video");
const PROJECT_NAME = "灯塔短片";
const dialogAnswers = join(workDir, "canvas-dialog-answer.json");
const outputFolder = join(workDir, "canvas-works");

let platform;
let services;
let driver;
let page;
let ui;
let board;
const link = (from, to, links) => board.link(from, to, links);

const program = programSession(() => driver);
const { resolved, snapshot, lastToast } = program;

const toastTitles = async () => (await snapshot()).toasts.map((toast) => toast.title);
const answerNextDialog = (answer) => writeFileSync(dialogAnswers, JSON.stringify(answer));

async function start() {
  ({ page, ui } = await program.start());
  board = canvasUi(page);
}

// The user's own video and image services on the fake with their keys, one model each in the pools, and the
// shortest autosave interval.
async function configureServices() {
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
    outputDirectory: outputFolder,
    canvasAutoSaveIntervalSeconds: 10,
    uploadOptimization: "original",
  }));
  for (const serviceId of [VIDEO_SERVICE, IMAGE_SERVICE]) {
    assert.equal(await resolved("store_service_secret", { serviceId, value: KEY, expectedAccountId: USER_ID }), true);
  }
}

before(async () => {
  if (skip) return;
  platform = await startFakePlatform({ users: [{ id: USER_ID, username: "yun", password: PASSWORD, email: "yun@example.com" }] });
  services = await startFakeModelServices(KEY);
  driver = await startDriver({ ...platformAt(platform), VELMORA_TEST_DIALOG_ANSWERS: dialogAnswers });
  await start();
  await program.signIn({ username: "yun", password: PASSWORD, userId: USER_ID });
  await ui.click("稍后在设置中配置");
  await ui.chooseOwnChannel();
  await configureServices();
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

test("a new project's video board runs a prompt through a video output node into the node and the history", { skip }, async () => {
  await ui.click("无限画布");
  await ui.click("项目");
  await ui.click("新建项目");
  await ui.click("重命名", ".vl-canvas-projects__current");
  await ui.fill("项目名称", PROJECT_NAME);
  await page.execute(`document.querySelector('input[aria-label="项目名称"]').blur();`);
  await ui.waitForText(".vl-canvas-projects__name", PROJECT_NAME);
  await ui.click("项目");

  await ui.click("视频", ".vl-canvas__boards");
  await ui.click("提示词", ".vl-canvas__picker");
  await ui.click("视频输出", ".vl-canvas__picker");
  await waitFor("two nodes", async () => (await board.nodeCount("prompt")) === 1 && (await board.nodeCount("result")) === 1);
  await board.moveAside('[data-node-kind="result"]');
  await ui.click("适应画布");
  await link('[data-node-kind="prompt"]', '[data-node-kind="result"]', 1);
  await ui.fill("提示词", "清晨的海边灯塔，镜头缓慢推近");

  await services.control("/__fake/routes", { method: "POST", path: "/v1/videos", once: true, body: { id: REMOTE_ID, status: "queued" } });
  await services.control("/__fake/routes", { method: "GET", path: `/v1/videos/${REMOTE_ID}`, once: true, body: { id: REMOTE_ID, status: "running", progress: 40 } });
  await services.control("/__fake/routes", { method: "GET", path: `/v1/videos/${REMOTE_ID}`, body: { id: REMOTE_ID, status: "succeeded", video_url: `${services.url}/media/${REMOTE_ID}.mp4` } });
  await services.control("/__fake/routes", { method: "GET", path: `/media/${REMOTE_ID}.mp4`, headers: { "content-type": "video/mp4" }, body: VIDEO_BYTES });
  await ui.click("生成", '[data-node-kind="result"]');
  await waitFor("the submitted task", async () => (await toastTitles()).includes("任务已提交"), 30000);
  await waitFor("the video in the output node", () => ui.exists('[data-node-kind="result"] video'), 60000);
  await ui.waitForText(".vl-canvas-history", "视频输出");
  const requests = await services.requests();
  const sent = JSON.parse(requests.find((request) => request.method === "POST" && request.target === "/v1/videos").body);
  assert.ok(JSON.stringify(sent).includes("清晨的海边灯塔"), JSON.stringify(sent));
  await ui.click("适应画布");
  await board.saveScreenshot("canvas-video-board-run");
});

test("the image board generates an image from a prompt and a reference", { skip }, async () => {
  await ui.click("图像", ".vl-canvas__boards");
  await ui.click("提示词", ".vl-canvas__picker");
  await ui.click("图像", ".vl-canvas__picker");
  await waitFor("two image nodes", async () => (await board.nodeCount("prompt")) === 1 && (await board.nodeCount("result")) === 1);
  await board.moveAside('[data-node-kind="result"]');
  await ui.click("适应画布");
  await link('[data-node-kind="prompt"]', '[data-node-kind="result"]', 1);
  await ui.fill("提示词", "把图1的天空换成晚霞");

  const reference = join(workDir, "参考.png");
  writeFileSync(reference, gradientPng(96, 64));
  answerNextDialog([reference]);
  await ui.click("添加素材", '[data-node-kind="result"]');
  await waitFor("the reference on the node", () => ui.exists('[data-node-kind="result"] .vl-board-node__thumbs img'));

  await services.control("/__fake/state", { seedanceImages: { pollsBeforeDone: 2, points: 8 } });
  await ui.click("生成", '[data-node-kind="result"]');
  // Another change while the image is on its way; undone once the image is there, it must take back only itself.
  await ui.click("提示词", ".vl-canvas__picker");
  await waitFor("the change made during the run", async () => (await board.nodeCount("prompt")) === 2);
  await waitFor("the generated image", async () => (await toastTitles()).some((title) => title === "图片已生成" || title === "图片生成失败"), 60000);
  const done = await lastToast();
  assert.equal(done.title, "图片已生成", done.message);
  await waitFor("the image in the node", () =>
    page.execute(`const img = document.querySelector('[data-node-kind="result"] .vl-board-node__output img'); return Boolean(img && img.complete && img.naturalWidth > 0);`),
  );
  await ui.waitForText('[data-node-kind="result"] figcaption', "画幅");
  // The reference went with the request, behind the multi-image edit instruction.
  const requests = await services.requests();
  const sent = requests.find((request) => request.method === "POST" && request.target.startsWith("/v1/image/generations"));
  assert.ok(sent.body.includes("这是多图图像编辑任务"), sent.body.slice(0, 400));
  await pressUndo();
  await waitFor("the change undone", async () => (await board.nodeCount("prompt")) === 1);
  assert.equal(await ui.exists('[data-node-kind="result"] .vl-board-node__output img'), true, "undo took the generated image away");
  await ui.click("适应画布");
  await board.saveScreenshot("canvas-image-board-run");
  await ui.click("切换到深色界面");
  await waitFor("the dark theme", async () => (await page.execute(`return document.documentElement.dataset.theme || "light";`)) === "dark");
  await board.saveScreenshot("canvas-image-board-run-dark");
  await ui.click("切换到浅色界面");
  await waitFor("the light theme", async () => (await page.execute(`return document.documentElement.dataset.theme || "light";`)) === "light", 60000);
});

// Ctrl+Z as the user presses it, with nothing typed into.
async function pressUndo() {
  await page.execute(`document.activeElement?.blur();`);
  const control = "\uE009";
  await page.performActions([
    { type: "key", id: "keyboard", actions: [{ type: "keyDown", value: control }, { type: "keyDown", value: "z" }, { type: "keyUp", value: "z" }, { type: "keyUp", value: control }] },
  ]);
  await page.releaseActions?.().catch(() => undefined);
}

// The preview the notice after a run promises, full size over the board, and the copy saved from it.
test("the generated image opens in a preview and is saved from it as the same bytes", { skip }, async () => {
  await ui.click("预览", '[data-node-kind="result"]');
  await waitFor("the previewed image", () =>
    page.execute(`const img = document.querySelector('[role="dialog"] .vl-media-preview__media'); return Boolean(img && img.complete && img.naturalWidth > 0);`),
  );
  await program.screenshotBothThemes("canvas-result-preview");
  const [work] = await resolved("list_image_works");
  const saved = join(workDir, "另存的结果", "晚霞");
  answerNextDialog(saved);
  await ui.click("下载", '[role="dialog"]');
  await waitFor("the saved copy", async () => (await lastToast())?.title === "结果已保存", 30000);
  // No extension was chosen: the copy takes the output's own.
  const written = saved + "." + work.output.path.split(".").pop();
  assert.equal((await lastToast()).message, `已保存到：${written}`);
  assert.deepEqual(readFileSync(written), readFileSync(work.output.path));
  const request = JSON.parse(readFileSync(dialogAnswers + ".request", "utf8"));
  assert.equal(request.title, "保存结果");
  assert.match(request.defaultPath, /^图像-.{8}\.png$/);
  // The chooser opened in the works folder, not in the program's working directory.
  const { settings } = await resolved("bootstrap_app");
  assert.ok(settings.outputDirectory, "the settings name no works folder");
  assert.equal(request.startFolder, settings.outputDirectory);
  await ui.click("关闭", '[role="dialog"]');
  await waitFor("the closed preview", async () => !(await ui.exists('[role="dialog"]')));
});

test("the prompt node's image edit asks for pictures upstream of it first", { skip }, async () => {
  // The picture sits on the image node itself, not upstream of the prompt node: an edit has nothing to edit.
  await ui.click("图像编辑", '[data-node-kind="prompt"]');
  await waitFor("the refusal", async () => (await lastToast())?.title === "请先接入图片");
  assert.equal((await lastToast()).message, "图像编辑需要至少一张上游图片；纯文字生成请选“文生图”。");
  await program.screenshotBothThemes("canvas-prompt-edit-needs-pictures");
  const requests = await services.requests();
  assert.equal(requests.filter((request) => request.method === "POST" && request.target.startsWith("/v1/image/generations")).length, 1);
});

test("after a restart both boards show what was left on them", { skip }, async () => {
  await waitFor("the saved project", async () => (await ui.text(".vl-canvas-projects__save")) === "已保存到本地", 30000);
  await page.close();
  await start();
  await waitFor("the restored session", async () => (await snapshot()).userId === USER_ID);
  await ui.click("无限画布");
  await ui.waitForText(".vl-canvas-projects__name", PROJECT_NAME);
  await ui.click("视频", ".vl-canvas__boards");
  await waitFor("the video board's nodes", async () => (await board.nodeCount("prompt")) === 1 && (await board.nodeCount("result")) === 1);
  assert.equal(await ui.value('[data-node-kind="prompt"] textarea'), "清晨的海边灯塔，镜头缓慢推近");
  assert.equal(await ui.exists('[data-node-kind="result"] video'), true);
  // Links are drawn once the nodes they join have been measured.
  await waitFor("the video board's link", async () => (await page.execute(`return document.querySelectorAll(".react-flow__edge").length;`)) === 1);
  await ui.click("图像", ".vl-canvas__boards");
  await waitFor("the image board's nodes", async () => (await board.nodeCount("prompt")) === 1 && (await board.nodeCount("result")) === 1);
  assert.equal(await ui.value('[data-node-kind="prompt"] textarea'), "把图1的天空换成晚霞");
  assert.equal(await ui.exists('[data-node-kind="result"] .vl-board-node__output img'), true);
  assert.equal(await ui.exists('[data-node-kind="result"] .vl-board-node__thumbs img'), true);
  await ui.waitForText(".vl-canvas-history", "图像");
});

// The texts of the cards that reach past their card's border.
const textsOutsideCards = (selector) =>
  page.execute(
    `const outside = [];
     for (const card of document.querySelectorAll(arguments[0])) {
       const box = card.getBoundingClientRect();
       for (const el of card.querySelectorAll("*")) {
         const inner = el.getBoundingClientRect();
         if (inner.width === 0 || el.closest("[role=menu]")) continue;
         if (inner.left < box.left - 0.5 || inner.right > box.right + 0.5 || el.scrollWidth > el.clientWidth + 1 && getComputedStyle(el).overflowX === "visible") {
           outside.push(el.tagName.toLowerCase() + "." + [...el.classList].join(".") + ": " + el.textContent.slice(0, 40));
         }
       }
     }
     return outside;`,
    [selector],
  );

test("the works library filters, favourites and deletes the generated image", { skip }, async () => {
  await ui.click("作品库");
  await page.execute(`[...document.querySelectorAll(".vl-library__tabs [role=tab]")].find((tab) => tab.textContent.startsWith("图像")).click();`);
  await waitFor("the generated work", () => ui.exists(".vl-work-card"));
  await ui.fill("搜索名称、提示词、模型或标签", "不存在的关键词");
  await ui.waitForText(".vl-library__main .vl-empty", "没有找到匹配的作品");
  await ui.fill("搜索名称、提示词、模型或标签", "晚霞");
  await waitFor("the matching work", () => ui.exists(".vl-work-card"));

  await ui.click("收藏", ".vl-work-card");
  await waitFor("the favourite", () => page.execute(`return document.querySelector('.vl-work-card [aria-pressed="true"]') !== null;`));
  await ui.click("收藏", ".vl-library__toolbar");
  await waitFor("the favourites filter", () => ui.exists(".vl-work-card"));
  await board.saveScreenshot("library-image-works");
  assert.deepEqual(await textsOutsideCards(".vl-work-card"), []);

  // Reuse opens the canvas on a new board with the work's prompt, reference and parameters.
  await ui.click("复用参数", ".vl-work-card");
  await waitFor("the reused board", async () => (await lastToast())?.title === "图像参数已载入");
  assert.equal((await lastToast()).message, "已创建画布副本并载入提示词、参考图和参数，确认后即可生成。");
  await ui.waitForText(".vl-canvas-projects__name", " 副本");
  await ui.click("适应画布");
  await waitFor("the reused nodes", async () => (await board.nodeCount("prompt")) === 1 && (await board.nodeCount("media")) === 1);
  assert.equal(await ui.value('[data-node-kind="prompt"] textarea'), "把图1的天空换成晚霞");
  // The reference copied into the reused board's media node is previewed there and saved as it was picked.
  await ui.click("预览图片", '[data-node-kind="media"]');
  await waitFor("the previewed reference", () =>
    page.execute(`const img = document.querySelector('[role="dialog"] img'); return Boolean(img && img.complete && img.naturalWidth === 96);`),
  ).catch(async (failure) => {
    failure.message += " " + (await page.execute(`const img = document.querySelector('[role="dialog"] img'); return img ? img.src + " " + img.naturalWidth : "no dialog image";`));
    throw failure;
  });
  await program.screenshotBothThemes("canvas-media-node-preview");
  const savedReference = join(workDir, "另存的素材", "参考副本.png");
  answerNextDialog(savedReference);
  await ui.click("下载", '[role="dialog"]');
  await waitFor("the saved reference", async () => (await lastToast())?.message === `已保存到：${savedReference}`, 30000);
  assert.deepEqual(readFileSync(savedReference), gradientPng(96, 64));
  await ui.click("关闭", '[role="dialog"]');
  await ui.click("作品库");
  await page.execute(`[...document.querySelectorAll(".vl-library__tabs [role=tab]")].find((tab) => tab.textContent.startsWith("图像")).click();`);
  await waitFor("the favourite work again", () => ui.exists(".vl-work-card"));

  await ui.click("删除", ".vl-work-card");
  await ui.click("只删除作品记录");
  await waitFor("the deletion", async () => (await lastToast())?.title === "图像已删除");
  assert.equal((await lastToast()).message, "本地图片与参数文件已保留。");
  // The library opened afresh after the reuse, without the earlier filters.
  await ui.waitForText(".vl-library__main .vl-empty", "还没有图像作品");
  assert.deepEqual(await resolved("list_image_works"), []);
  await ui.waitForText(".vl-library__main .vl-empty", "新生成的图片、分镜图与图像处理结果会自动归档。");
  await program.screenshotBothThemes("library-image-empty");
  // The empty tab leads to the old records as well as to the canvas.
  await ui.click("导入旧记录", ".vl-library__main .vl-empty");
  await ui.waitForText('[role="dialog"]', "导入旧作品库");
  await ui.click("取消", '[role="dialog"]');
  await waitFor("the closed import dialog", async () => !(await ui.exists('[role="dialog"]')));
  await ui.click("前往画布创作", ".vl-library__main .vl-empty");
  await waitFor("the canvas", () => ui.exists(".vl-canvas"));
  await ui.click("作品库");
});

test("a legacy folder is previewed and imported from the library page", { skip }, async () => {
  const legacy = join(workDir, "旧版作品库");
  mkdirSync(join(legacy, "videos"), { recursive: true });
  writeFileSync(join(legacy, "videos", "harbor.mp4"), "harbor video");
  writeFileSync(join(legacy, "videos", "long.mp4"), "long video");
  // A record whose title and prompt are far longer than a card, with a word that has no break in it.
  const longPrompt = "https://example.com/" + "reference".repeat(30) + " 清晨的港口，薄雾里渔船一艘接一艘地驶出，镜头从灯塔缓缓推向码头。".repeat(4);
  const rows = [{ id: "old-harbor", title: "旧港口", prompt: "港口的清晨", status: "success", created_at: "2024-05-02T10:00:00+08:00",
                  output_path: "/Users/yun/Old/videos/harbor.mp4" },
                { id: "old-long", title: "旧港口清晨薄雾渔船出海灯塔码头全景长镜头".repeat(3), prompt: longPrompt, status: "success",
                  created_at: "2024-05-01T10:00:00+08:00", output_path: "/Users/yun/Old/videos/long.mp4" }];
  execFileSync("python3", ["-c", `
import json, sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("CREATE TABLE tasks (id TEXT PRIMARY KEY, created_at TEXT, json TEXT)")
for record in json.loads(sys.argv[2]):
    db.execute("INSERT INTO tasks VALUES (?, ?, ?)", (record["id"], record["created_at"], json.dumps(record, ensure_ascii=False)))
db.commit()
`, join(legacy, "velmora.db"), JSON.stringify(rows)]);

  await page.execute(`[...document.querySelectorAll(".vl-library__tabs [role=tab]")].find((tab) => tab.textContent.startsWith("视频")).click();`);
  await ui.click("导入旧记录");
  answerNextDialog(legacy);
  await ui.click("选择目录");
  await waitFor("the chosen folder", async () => (await ui.value('input[aria-label="旧作品库目录"]')) === legacy);
  await ui.click("一键识别旧记录");
  await ui.waitForText(".vl-legacy-import__preview", "旧港口");
  await board.saveScreenshot("library-legacy-preview");
  await ui.click("导入 2 条记录");
  await waitFor("the import notice", async () => (await lastToast())?.title === "旧记录已导入");
  await waitFor("the imported works on the video tab", () =>
    page.execute(`const cards = [...document.querySelectorAll(".vl-library__main [data-task-id]")];
                  return ["old-harbor", "old-long"].every((id) => cards.some((card) => card.dataset.taskId.includes(id) || card.textContent.includes(id === "old-harbor" ? "旧港口" : "全景长镜头")));`),
  );
  assert.deepEqual(await textsOutsideCards(".vl-library__main [data-task-id]"), []);
  await program.screenshotBothThemes("library-videos-imported");
});
