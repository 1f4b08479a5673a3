// What a new user meets after `scripts/run`: the demo platform with its managed channel ("默认") in front of the
// fake model services, as tests/fakes/demo.mjs starts it for the script. Signed in as the demo account, with no
// key of their own, the user makes a video on the canvas; it plays in the video output node and, added from the
// works folder, in the video editor; and an image on the image board. Screenshots of each go to e2e-output.
import assert from "node:assert/strict";
import { existsSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { startDemo } from "../fakes/demo.mjs";
import { canvasUi } from "./canvas_ui.mjs";
import { fakeServicesBinary } from "./fake_model_services.mjs";
import { waitFor } from "./page_ui.mjs";
import { platformAt, startDriver, workDir } from "./webdriver.mjs";
import { programSession } from "./program_session.mjs";

const skip = fakeServicesBinary ? false : "the fake model services are not built";
const USER_ID = "user-demo";
const dialogAnswers = join(workDir, "demo-dialog-answer.json");

let demo;
let driver;
let page;
let ui;
let board;

const program = programSession(() => driver);
const { snapshot } = program;
const toastTitles = async () => (await snapshot()).toasts.map((toast) => toast.title);

// Plays the first video under `selector` muted and answers what it showed.
const playVideo = (selector) =>
  page.executeAsync(
    `const [selector, done] = arguments;
     const video = document.querySelector(selector);
     if (!video) return done({ missing: true });
     video.muted = true;
     const deadline = Date.now() + 20000;
     const timer = setInterval(() => {
       if (video.currentTime > 0.3) { clearInterval(timer); done({ playing: true, width: video.videoWidth, height: video.videoHeight }); }
       else if (video.error || Date.now() > deadline) { clearInterval(timer); done({ error: video.error ? video.error.code : "timed out", readyState: video.readyState }); }
     }, 50);
     video.play().catch(() => undefined);`,
    [selector],
  );

before(async () => {
  if (skip) return;
  demo = await startDemo({
    servicesBinary: fakeServicesBinary,
    users: [{ id: USER_ID, username: "demo", password: "demo-password", points: 1000 }],
  });
  driver = await startDriver({ ...platformAt(demo.platform), VELMORA_TEST_DIALOG_ANSWERS: dialogAnswers });
  ({ page, ui } = await program.start());
  board = canvasUi(page);
  await program.signIn({ username: "demo", password: "demo-password", userId: USER_ID });
  // The demo account has no e-mail address: the user puts the binding off for this run, and the set-up too.
  await ui.click("本次稍后绑定");
  await ui.click("稍后在设置中配置");
});

after(async () => {
  await page?.close().catch(() => undefined);
  await driver?.stop();
  await demo?.close();
});

test("the demo account makes a video in the managed channel with no key, and it plays on the canvas and in the editor", { skip }, async () => {
  await waitFor("the managed video model", async () => {
    const { resolved } = await page.invoke("bootstrap_app", {});
    return resolved?.settings.providerMode === "default" &&
      resolved.settings.modelLibrary.some((record) => record.serviceId === "velmora-default-video");
  }, 30000);

  await ui.click("无限画布");
  await ui.click("视频", ".vl-canvas__boards");
  await ui.click("提示词", ".vl-canvas__picker");
  await ui.click("视频输出", ".vl-canvas__picker");
  await waitFor("two nodes", async () => (await board.nodeCount("prompt")) >= 1 && (await board.nodeCount("result")) >= 1);
  await board.moveAside('[data-node-kind="result"]');
  await ui.click("适应画布");
  await waitFor("the link", async () => {
    await board.drag('[data-node-kind="prompt"] .react-flow__handle-right', '[data-node-kind="result"] .react-flow__handle-left');
    return (await page.execute(`return document.querySelectorAll(".react-flow__edge").length;`)) >= 1;
  });
  await ui.fill("提示词", "海边的灯塔，镜头缓慢推近");
  await ui.click("生成", '[data-node-kind="result"]');
  await waitFor("the video in the output node", () => ui.exists('[data-node-kind="result"] video'), 90000).catch(async (failure) => {
    await board.saveScreenshot("demo-canvas-failure");
    failure.message += ` (notices: ${(await toastTitles()).join(", ")})`;
    throw failure;
  });
  assert.deepEqual(await playVideo('[data-node-kind="result"] video'), { playing: true, width: 640, height: 360 });
  await ui.click("适应画布");
  await board.saveScreenshot("demo-canvas-video");

  // The finished task's video lies in the works folder, where the user finds it to cut.
  const { resolved } = await page.invoke("bootstrap_app", {});
  const finished = resolved.tasks.find((task) => task.status === "completed" && task.outputPath);
  assert.ok(finished && existsSync(finished.outputPath), JSON.stringify(resolved.tasks));

  await ui.click("剪辑");
  await ui.waitForText(".vl-editor__bar h1", "剪辑工作台");
  writeFileSync(dialogAnswers, JSON.stringify([finished.outputPath]));
  await ui.click("添加素材");
  await waitFor("the clip in the editor", async () => (await toastTitles()).includes("素材已加入剪辑"), 30000);
  await waitFor("the editor's preview", () => ui.exists(".vl-editor__preview video"));
  // The film is named after its task on the timeline, not by its file name "video.mp4".
  assert.ok(finished.title.trim(), JSON.stringify(finished));
  assert.equal((await ui.text(".vl-editor-clip__name")).trim(), `${finished.title.trim()}.mp4`);
  // The editor's preview follows its own playhead, so it is played with the editor's button, as a user does.
  await ui.click("播放");
  const shown = await waitFor("the preview to play", () =>
    page.execute(`const video = document.querySelector(".vl-editor__preview video");
      return video && video.currentTime > 0.3 ? { width: video.videoWidth, height: video.videoHeight } : null;`), 30000);
  assert.deepEqual(shown, { width: 640, height: 360 });
  await program.screenshot("demo-editor-video");
});

test("the demo account makes an image on the canvas with no key", { skip }, async () => {
  await ui.click("无限画布");
  await ui.click("图像", ".vl-canvas__boards");
  await ui.click("提示词", ".vl-canvas__picker");
  await ui.click("图像", ".vl-canvas__picker");
  await waitFor("two image nodes", async () => (await board.nodeCount("prompt")) >= 1 && (await board.nodeCount("result")) >= 1);
  await board.moveAside('[data-node-kind="result"]');
  await ui.click("适应画布");
  await waitFor("the link", async () => {
    await board.drag('[data-node-kind="prompt"] .react-flow__handle-right', '[data-node-kind="result"] .react-flow__handle-left');
    return (await page.execute(`return document.querySelectorAll(".react-flow__edge").length;`)) >= 1;
  });
  await ui.fill("提示词", "一只在窗台上晒太阳的橘猫");
  await ui.click("生成", '[data-node-kind="result"]');
  await waitFor("the generated image", async () => (await toastTitles()).some((title) => title === "图片已生成" || title === "图片生成失败"), 60000);
  assert.equal((await snapshot()).toasts.filter((toast) => toast.title.startsWith("图片")).at(-1).title, "图片已生成");
  const size = await waitFor("the image in the node", () =>
    page.execute(`const img = document.querySelector('[data-node-kind="result"] .vl-board-node__output img');
      return img && img.complete && img.naturalWidth > 0 ? { width: img.naturalWidth, height: img.naturalHeight } : null;`),
  );
  assert.deepEqual(size, { width: 1024, height: 1024 });
  await ui.click("适应画布");
  await board.saveScreenshot("demo-canvas-image");
});
