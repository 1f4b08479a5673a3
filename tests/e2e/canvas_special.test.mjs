// The canvas's special nodes in the real window against the fake platform and the fake model services: a
// prompt node's optimisation is written and undone; an expansion framed in the dialog yields a new reference on
// its image node; a storyboard node fed by both makes
// its frames into a media node docked beside it, lighting the nodes it reads while it runs, even when they come
// while another page is shown; an image node becomes
// the detail page through its node-type menu. Screenshots of each node after its run go to the e2e output folder.
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { startFakePlatform } from "../fakes/platform/server.mjs";
import { gradientPng } from "./pictures.mjs";
import { fakeServicesBinary, startFakeModelServices } from "./fake_model_services.mjs";
import { canvasUi } from "./canvas_ui.mjs";
import { modelRecord, ownService, waitFor } from "./page_ui.mjs";
import { platformAt, startDriver, workDir } from "./webdriver.mjs";
import { programSession } from "./program_session.mjs";

const skip = fakeServicesBinary ? false : "the fake model services are not built";

const USER_ID = "user-yu";
const PASSWORD = "special e2e password";
const KEY = "sk-e2e-special-0123456789abcdef";
const TEXT_SERVICE = "e2e-special-text";
const IMAGE_SERVICE = "e2e-special-image";
const TEXT_RECORD = `text:${TEXT_SERVICE}:gpt-4o-mini`;
const IMAGE_RECORD = `image:${IMAGE_SERVICE}:seedream-4`;
const OPTIMIZED = "黄昏的海边，镜头缓慢推进，海浪拍打礁石，金色的余晖";
const dialogAnswers = join(workDir, "special-dialog-answer.json");
const photo = join(workDir, "special-photo.png");

let platform;
let services;
let driver;
let page;
let ui;

const program = programSession(() => driver);
const { resolved, snapshot, toasts, screenshot } = program;

const control = (body) =>
  fetch(services.url + "/__fake/state", { method: "POST", headers: { "content-type": "application/json" }, body: JSON.stringify(body) });

const nodeCount = (kind) => page.execute(`return document.querySelectorAll('[data-node-kind="${kind}"]').length;`);

const boxes = () =>
  page.execute(`
    const box = (kind) => {
      const el = document.querySelector('[data-node-kind="' + kind + '"]');
      if (!el) return null;
      const { left, top, right, bottom, width, height } = el.getBoundingClientRect();
      return { left, top, right, bottom, width, height };
    };
    return { prompt: box("prompt"), media: box("media"), storyboard: box("storyboard") };`);

// Drags a node by its title bar until its top-left corner is where `where` (given the nodes' boxes) puts it,
// zoomed out first so the spot is in view; a busy machine may take a short drag for a click.
async function placeNode(selector, where) {
  await ui.click("适应画布");
  await ui.click("缩小");
  await ui.click("缩小");
  const board = canvasUi(page);
  await waitFor(`${selector} in place`, async () => {
    const now = await boxes();
    const own = await page.execute(`return document.querySelector(arguments[0]).getBoundingClientRect().toJSON();`, [selector]);
    const target = where(now);
    if (Math.abs(own.left - target.left) < 12 && Math.abs(own.top - target.top) < 12) return true;
    await board.drag(`${selector} .vl-board-node__title`, { dx: Math.round(target.left - own.left), dy: Math.round(target.top - own.top) });
    return false;
  }).catch(async (failure) => {
    await board.saveScreenshot("canvas-special-placing");
    throw failure;
  });
}

// The kinds of the nodes shown as sources of a generating storyboard.
const litKinds = () => page.execute(`return [...document.querySelectorAll(".vl-board-node--source")].map((el) => el.dataset.nodeKind).sort();`);

// Which of the node's handles ("left", "top") each drawn link ends at: where its path ends, taken through the
// board's pan and zoom onto the screen, within a few pixels of the handle. A link ending elsewhere reads as
// "elsewhere".
const linkEndsAt = (nodeSelector) =>
  page.execute(`
    const node = document.querySelector(arguments[0]);
    const handles = ["left", "top"].map((side) => {
      const box = node.querySelector(".react-flow__handle-" + side).getBoundingClientRect();
      return { side, x: box.left + box.width / 2, y: box.top + box.height / 2 };
    });
    const viewport = document.querySelector(".react-flow__viewport");
    const view = new DOMMatrix(getComputedStyle(viewport).transform);
    const origin = viewport.parentElement.getBoundingClientRect();
    return [...document.querySelectorAll(".react-flow__edge-path")].map((path) => {
      const end = path.getPointAtLength(path.getTotalLength());
      const x = origin.left + view.e + view.a * end.x;
      const y = origin.top + view.f + view.d * end.y;
      const near = handles.find((handle) => Math.hypot(handle.x - x, handle.y - y) < 12);
      return near ? near.side : "elsewhere";
    }).sort();`, [nodeSelector]);

// The user's own chat and image services on the fake, their keys in the keyring, one model in each pool the
// special nodes use, and one template of each kind; the page reads them when the program starts again.
async function configureServices() {
  const { settings } = await resolved("bootstrap_app");
  const service = (id, name, protocol) => ownService(id, name, services.url + "/v1", protocol);
  const template = (id, name, content) => ({ id, name, content, builtin: false, managedCode: null, managedRevision: null, userModified: false });
  const features = ["text.optimize.video", "text.optimize.image", "image.storyboard", "image.expand", "image.process", "image.generate", "image.edit"];
  const pool = (featureId) => {
    const recordId = featureId.startsWith("text.") ? TEXT_RECORD : IMAGE_RECORD;
    return { featureId, modelIds: [recordId], defaultModelId: recordId };
  };
  await resolved("save_settings", {
    expectedAccountId: USER_ID,
    settings: {
      ...settings,
      providerMode: "custom",
      promptApiServices: [...settings.promptApiServices, service(TEXT_SERVICE, "E2E 对话服务", "openai-chat")],
      activePromptApiServiceId: TEXT_SERVICE,
      imageApiServices: [...settings.imageApiServices, service(IMAGE_SERVICE, "E2E 图像服务", "seedance-image")],
      activeImageApiServiceId: IMAGE_SERVICE,
      modelLibrary: [
        ...settings.modelLibrary,
        modelRecord("text", TEXT_SERVICE, "gpt-4o-mini", ["chat"]),
        modelRecord("image", IMAGE_SERVICE, "seedream-4", ["image-generation", "image-edit"]),
      ],
      modelPools: [...settings.modelPools.filter((entry) => !features.includes(entry.featureId)), ...features.map(pool)],
      promptOptimizationTemplates: [template("e2e-optimize", "E2E 电影感", "把描述改写得更有电影感：{{prompt}}")],
      defaultPromptOptimizationTemplateId: "e2e-optimize",
      storyboardPromptTemplates: [template("e2e-storyboard", "E2E 分镜", "把下面的故事拆成分镜：{{prompt}}")],
      defaultStoryboardPromptTemplateId: "e2e-storyboard",
      imagePromptPresets: [
        { inputMode: null, id: "builtin-image-expansion", name: "扩图", prompt: "向外扩展画面，保持主体不变。", targetNode: "image",
          managedCode: null, managedRevision: null, userModified: false },
      ],
      outputDirectory: join(workDir, "special-works"),
      canvasAutoSaveIntervalSeconds: 10,
    },
  });
  for (const serviceId of [TEXT_SERVICE, IMAGE_SERVICE]) {
    assert.equal(await resolved("store_service_secret", { serviceId, value: KEY, expectedAccountId: USER_ID }), true);
  }
}

async function start() {
  ({ page, ui } = await program.start());
}

before(async () => {
  if (skip) return;
  writeFileSync(photo, gradientPng(800, 600));
  writeFileSync(dialogAnswers, JSON.stringify([photo]));
  platform = await startFakePlatform({ users: [{ id: USER_ID, username: "yu", password: PASSWORD, email: "yu@example.com" }] });
  services = await startFakeModelServices(KEY);
  driver = await startDriver({ ...platformAt(platform), VELMORA_TEST_DIALOG_ANSWERS: dialogAnswers });
  await start();
  await program.signIn({ username: "yu", password: PASSWORD, userId: USER_ID });
  await ui.click("稍后在设置中配置");
  await ui.chooseOwnChannel();
  await configureServices();
  await control({ chatAnswer: OPTIMIZED, seedanceImages: { pollsBeforeDone: 1, points: 2 } });
  await page.close();
  await start();
  await waitFor("the restored session", async () => (await snapshot()).userId === USER_ID);
  await ui.click("无限画布");
});

after(async () => {
  await page?.close().catch(() => undefined);
  await driver?.stop();
  await platform?.close();
  services?.stop();
});

const promptValue = () => ui.value('[data-node-kind="prompt"] textarea[aria-label="提示词"]');

test("a prompt node's optimisation replaces its words and can be undone", { skip }, async () => {
  await ui.click("视频", ".vl-canvas__boards");
  await ui.click("提示词", ".vl-canvas__picker");
  await waitFor("the prompt node", async () => (await nodeCount("prompt")) === 1);
  await ui.fill("提示词", "海边的日落", '[data-node-kind="prompt"]');
  await ui.click("智能优化", '[data-node-kind="prompt"]');
  await waitFor("the optimised prompt", async () => (await promptValue()) === OPTIMIZED, 60000);
  assert.ok((await toasts()).includes("success|提示词优化完成|已使用“E2E 电影感”更新该节点。"));
  await ui.click("适应画布");
  await screenshot("canvas-special-prompt-optimized");

  await ui.click("回退", '[data-node-kind="prompt"]');
  await waitFor("the words before", async () => (await promptValue()) === "海边的日落");
  assert.ok((await toasts()).includes("success|已回退提示词|已恢复到本次智能优化之前的内容，可以继续修改或重新优化。"));
  assert.equal(await page.execute(`return [...document.querySelectorAll('[data-node-kind="prompt"] button')].find((b) => b.textContent.includes("回退")).disabled;`), true);
});

test("an expansion framed in the dialog yields a new reference on the image node", { skip }, async () => {
  const media = '[data-node-kind="media"]';
  await ui.click("图像", ".vl-canvas__picker");
  await waitFor("the media node", async () => (await nodeCount("media")) === 1);
  await ui.click("添加素材", media);
  const thumbs = () => page.execute(`return document.querySelectorAll('${media} .vl-board-node__thumbs img').length;`);
  await waitFor("the photo in the media node", async () => (await thumbs()) === 1);
  await ui.click("处理", media);
  await waitFor("the expansion dialog", () => ui.exists('[role="dialog"][aria-label="调整扩图范围"] [data-testid="expansion-frame"]'));
  await ui.click("16:9", '[role="dialog"]');
  await ui.waitForText(".vl-special-expand__footer", "输出画布 1067 × 600 · 2K");
  await screenshot("canvas-special-expansion-dialog");
  await ui.click("开始扩图", '[role="dialog"]');
  await waitFor("the expanded picture", async () => (await thumbs()) === 2, 90000);
  assert.ok((await toasts()).includes("success|图片处理完成|“扩图”结果已创建为新的图片素材。"), JSON.stringify(await toasts()));
  // The works library keeps no prompt for it: the built-in preset's instruction is the program's, not the user's.
  const expansionWorks = (await resolved("list_image_works")).filter((work) => work.source === "expansion");
  assert.deepEqual(expansionWorks.map((work) => work.prompt), [""]);
  await ui.click("适应画布");
  await screenshot("canvas-special-expansion");
  // In the works library the expanded picture's card says no prompt was kept.
  await ui.click("作品库", ".vl-sidebar");
  await page.execute(`[...document.querySelectorAll(".vl-library__tabs [role=tab]")].find((tab) => tab.textContent.startsWith("图像")).click();`);
  await ui.waitForText(".vl-library__main", "未记录提示词");
  await program.screenshotBothThemes("library-expansion-work");
  await ui.click("无限画布", ".vl-sidebar");
  await waitFor("the canvas back", () => ui.exists(".vl-canvas"));
});

test("a storyboard node fed by the prompt and the pictures docks its frames in a media node beside it", { skip }, async () => {
  const board = canvasUi(page);
  const storyboard = '[data-node-kind="storyboard"]';
  // The third frame fails at the service, so the run must keep the two that came and say one failed.
  await control({ seedanceImages: { pollsBeforeDone: 1, points: 2, failingPrompts: ["请输出第 3 张独立分镜图"] } });
  await ui.click("分镜脚本", ".vl-canvas__picker");
  await waitFor("the storyboard node", async () => (await nodeCount("storyboard")) === 1);
  // The three nodes are set apart, well clear of each other's sides so none docks: the image node below the
  // prompt node, the storyboard to the right of both and lower than the image node's right handle, so the
  // link into its top handle comes down into it.
  const PROMPT = '[data-node-kind="prompt"]';
  const MEDIA = '[data-node-kind="media"]';
  await placeNode(storyboard, ({ prompt }) => ({ left: prompt.right + 100, top: prompt.top }));
  await placeNode(MEDIA, ({ prompt }) => ({ left: prompt.left, top: prompt.bottom + 60 }));
  await placeNode(storyboard, ({ prompt, media }) => ({ left: Math.max(prompt.right, media.right) + 100, top: media.top + media.height * 0.6 }));
  assert.equal(await page.execute(`return document.querySelectorAll(".vl-board-link--dock").length;`), 0);
  await ui.click("适应画布");
  const linkBy = async (from, to, links) =>
    waitFor("the link", async () => {
      await board.drag(from, to);
      return (await page.execute(`return document.querySelectorAll(".react-flow__edge").length;`)) === links;
    }).catch(async (failure) => {
      await board.saveScreenshot("canvas-special-storyboard-link");
      throw failure;
    });
  await linkBy('[data-node-kind="prompt"] .react-flow__handle-right', `${storyboard} .react-flow__handle-left`, 1);
  await linkBy('[data-node-kind="media"] .react-flow__handle-right', `${storyboard} .react-flow__handle-top`, 2);
  await ui.waitForText(`${storyboard} .vl-special-sources`, "文案已接入");
  await ui.waitForText(`${storyboard} .vl-special-sources`, "2 张素材已接入");
  // The words come in at the storyboard's left handle and the pictures at its top handle, each link drawn to
  // the handle it was made at.
  assert.deepEqual(await linkEndsAt(storyboard), ["left", "top"]);
  await board.saveScreenshot("canvas-special-storyboard-links");
  await ui.fill("数量", "3", storyboard);
  await ui.waitForText(`${storyboard} .vl-board-node__summary`, "3");

  // The service holds the frames while the run is looked at: the prompt and image nodes it reads are lit, the
  // node itself says it is generating.
  await control({ seedanceImages: { pollsBeforeDone: 100000 } });
  await ui.click("一键分镜", storyboard);
  await ui.waitForText(`${storyboard} .vl-board-node__summary`, "正在并行生成 3 张");
  await waitFor("the lit sources", async () => JSON.stringify(await litKinds()) === JSON.stringify(["media", "prompt"]));
  assert.ok((await ui.text(`${storyboard} .vl-board-node__title`)).includes("分镜生成"));
  await ui.click("适应画布");
  await board.saveScreenshot("canvas-special-storyboard-running");
  // The frames come while the user is on another page: they are in the project when the canvas is back.
  await ui.click("任务", ".vl-sidebar");
  await waitFor("the canvas left", async () => !(await ui.exists(".vl-canvas")));
  await control({ seedanceImages: { pollsBeforeDone: 1 } });
  const doneToast = "info|分镜图已部分生成|已生成 2 张，1 张失败。已成功的分镜已写入下游图像节点。";
  await waitFor("the storyboard's answer", async () => (await toasts()).includes(doneToast), 90000);
  await ui.click("无限画布", ".vl-sidebar");
  await ui.click("适应画布");
  await waitFor("the frames node", async () => (await nodeCount("media")) === 2);
  assert.deepEqual(await litKinds(), []);
  const frames = await page.execute(`
    const node = [...document.querySelectorAll('[data-node-kind="media"]')].find((el) => el.textContent.includes("分镜素材"));
    const own = document.querySelector(arguments[0]).getBoundingClientRect();
    const box = node && node.getBoundingClientRect();
    return node && { pictures: node.querySelectorAll(".vl-board-node__thumbs img").length, right: box.left > own.right, dock: Math.abs((box.top + box.height / 2) - (own.top + own.height / 2)) < 40 };`, [storyboard]);
  assert.deepEqual(frames, { pictures: 2, right: true, dock: true });

  // Each frame asked for its own shot of the script written from the template and the linked words, with both
  // linked pictures as references.
  const requests = await (await fetch(services.url + "/__fake/requests")).json();
  const asked = requests
    .filter((request) => request.method === "POST" && request.target === "/v1/image/generations" && request.body.includes("把下面的故事拆成分镜"))
    .map((request) => JSON.parse(request.body));
  assert.equal(asked.length, 3);
  const frameNumbers = asked.map((body) => Number(/请输出第 (\d+) 张独立分镜图/.exec(body.prompt)?.[1])).sort();
  assert.deepEqual(frameNumbers, [1, 2, 3]);
  for (const body of asked) {
    assert.ok(body.prompt.startsWith("把下面的故事拆成分镜：海边的日落"), body.prompt);
    assert.equal(body.model, "seedream-4");
    assert.equal(body.size, "9:16");
    assert.equal(body.images?.length, 2);
  }
  await ui.click("适应画布");
  await board.saveScreenshot("canvas-special-storyboard");
});

test("an image node becomes the detail page through its node-type menu, keeping its picture", { skip }, async () => {
  const board = canvasUi(page);
  await ui.click("图像", ".vl-canvas__boards");
  await ui.click("图像", ".vl-canvas__picker");
  const picture = '[data-node-kind="result"]';
  await waitFor("the image node", async () => (await nodeCount("result")) === 1);
  await ui.click("添加素材", picture);
  await waitFor("the photo in the image node", () => ui.exists(`${picture} .vl-board-node__thumbs img`));
  await ui.click("适应画布");
  await ui.click("节点类型", picture);
  const offered = await page.execute(`return [...document.querySelectorAll('[role="menu"] [role="menuitemradio"]')].map((item) => [item.querySelector("strong").textContent, item.getAttribute("aria-checked")]);`);
  assert.deepEqual(offered, [["提示词", "false"], ["图像", "true"], ["一键详情页", "false"]]);
  await board.saveScreenshot("canvas-special-node-type-menu");

  await ui.click("一键详情页", '[role="menu"]');
  await waitFor("the detail-page node", () => ui.exists('[data-node-kind="detailPage"]'));
  assert.equal(await nodeCount("result"), 0);
  assert.ok((await toasts()).includes("success|节点类型已切换|已切换为一键详情页，图片数量会自动决定提示词份数。"), JSON.stringify(await toasts()));
  await ui.waitForText('[data-node-kind="detailPage"] .vl-board-node__summary', "已接入 1 张产品图，默认按 AI 分析结果决定图片数量");
  assert.equal(await ui.exists('[role="menu"]'), false);
  await ui.click("适应画布");
  await board.saveScreenshot("canvas-special-node-type-detail-page");
});

test("after a restart the stored links end at the handles they were made at", { skip }, async () => {
  await waitFor("the saved project", async () => (await ui.text(".vl-canvas-projects__save")) === "已保存到本地", 30000);
  await page.close();
  await start();
  await waitFor("the restored session", async () => (await snapshot()).userId === USER_ID);
  await ui.click("无限画布");
  await ui.click("视频", ".vl-canvas__boards");
  await ui.click("适应画布");
  // Links are drawn once the nodes they join have been measured; the frames' docked link ends at their node.
  await waitFor("the video board's links", async () => (await page.execute(`return document.querySelectorAll(".react-flow__edge-path").length;`)) === 3);
  await waitFor("the links at their handles", async () =>
    JSON.stringify(await linkEndsAt('[data-node-kind="storyboard"]')) === JSON.stringify(["elsewhere", "left", "top"]));
  await ui.click("图像", ".vl-canvas__boards");
  await waitFor("the detail page kept", () => ui.exists('[data-node-kind="detailPage"]'));
});
