// The create page in the real window against the fake platform and the fake model services: a draft the
// pre-check refuses shows its reason, the prompt is optimised with the service's answer, and a multimodal draft
// with a pasted image and a picked audio file is submitted with its upload progress on screen, followed to
// completion, announced, written to the output folder and listed on the tasks page. Screenshots of the page
// idle, uploading and completed go to the e2e output folder. A picture's menu runs an image-processing preset on
// it, and the processed picture takes its place in the draft.
import assert from "node:assert/strict";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { startFakePlatform } from "../fakes/platform/server.mjs";
import { dropFilesOnto, dropSkip, modelRecord, ownService, saveSettingsAfterSignIn, waitFor } from "./page_ui.mjs";
import { platformAt, startDriver, workDir } from "./webdriver.mjs";
import { programSession } from "./program_session.mjs";
import { fakeServicesBinary, startFakeModelServices } from "./fake_model_services.mjs";
import { gradientPng, mp4Text } from "./pictures.mjs";

const skip = fakeServicesBinary ? false : "the fake model services are not built";

const USER_ID = "user-lin";
const PASSWORD = "create e2e password";
const KEY = "sk-e2e-create-0123456789abcdef";
const VIDEO_SERVICE = "e2e-create-video";
const TEXT_SERVICE = "e2e-create-text";
const IMAGE_SERVICE = "e2e-create-image";
const IMAGE_RECORD = `image:${IMAGE_SERVICE}:seedream-4`;
const PRESET = { id: "e2e-clean", name: "E2E 去除背景", prompt: "去掉背景，只保留主体。", inputMode: "current", targetNode: "image",
                 managedCode: null, managedRevision: null, userModified: false };
const VIDEO_RECORD = `video:${VIDEO_SERVICE}:seedance-2.0-fast-multi`;
const TEXT_RECORD = `text:${TEXT_SERVICE}:gpt-4o-mini`;
const OPTIMIZED = "清晨薄雾中的海边灯塔，镜头缓慢推近，海浪拍打礁石";
const REMOTE_ID = "remote-create-1";
const VIDEO_BYTES = mp4Text("fake mp4 bytes of the finished video");
const dialogAnswers = join(workDir, "create-dialog-answer.json");

let platform;
let services;
let driver;
let page;
let ui;

const program = programSession(() => driver);
const { resolved, snapshot, toasts, screenshot } = program;

// The fake model services as their own process; their first line says where they listen.
const control = (path, body) =>
  fetch(services.url + path, { method: "POST", headers: { "content-type": "application/json" }, body: JSON.stringify(body) }).then((r) => r.json());
const script = (route) => control("/__fake/routes", route);


async function start() {
  ({ page, ui } = await program.start());
}

// The user's own video and chat services on the fake, with their keys in the keyring and one model each in the
// pools; the page reads them when the program starts again.
async function configureServices() {
  const saved = await saveSettingsAfterSignIn(page, USER_ID, (settings) => {
    const service = (id, name, protocol) => ownService(id, name, services.url, protocol);
    const pools = settings.modelPools.filter((pool) => !["video.generate", "text.optimize.video", "image.process"].includes(pool.featureId));
    return {
      ...settings,
      providerMode: "custom",
      videoApiServices: [...settings.videoApiServices, service(VIDEO_SERVICE, "E2E 视频服务", "seedance-video")],
      activeVideoApiServiceId: VIDEO_SERVICE,
      promptApiServices: [...settings.promptApiServices, service(TEXT_SERVICE, "E2E 对话服务", "openai-chat")],
      activePromptApiServiceId: TEXT_SERVICE,
      imageApiServices: [...settings.imageApiServices, ownService(IMAGE_SERVICE, "E2E 图像服务", services.url + "/v1", "seedance-image")],
      activeImageApiServiceId: IMAGE_SERVICE,
      modelLibrary: [
        ...settings.modelLibrary,
        modelRecord("video", VIDEO_SERVICE, "seedance-2.0-fast-multi", ["video-generation"]),
        modelRecord("text", TEXT_SERVICE, "gpt-4o-mini", ["chat"]),
        modelRecord("image", IMAGE_SERVICE, "seedream-4", ["image-generation", "image-edit"]),
      ],
      modelPools: [
        ...pools,
        { featureId: "video.generate", modelIds: [VIDEO_RECORD], defaultModelId: VIDEO_RECORD },
        { featureId: "text.optimize.video", modelIds: [TEXT_RECORD], defaultModelId: TEXT_RECORD },
        { featureId: "image.process", modelIds: [IMAGE_RECORD], defaultModelId: IMAGE_RECORD },
      ],
      imagePromptPresets: [PRESET],
      outputDirectory: join(workDir, "create-works"),
      promptOptimizationTemplates: [
        { id: "e2e-template", name: "E2E 电影感", content: "把描述改写得更有电影感。", builtin: false, managedCode: null, managedRevision: null, userModified: false },
      ],
      defaultPromptOptimizationTemplateId: "e2e-template",
      uploadOptimization: "original",
    };
  });
  assert.equal(saved.providerMode, "custom");
  for (const serviceId of [VIDEO_SERVICE, TEXT_SERVICE, IMAGE_SERVICE]) {
    assert.equal(await resolved("store_service_secret", { serviceId, value: KEY, expectedAccountId: USER_ID }), true);
  }
}

before(async () => {
  if (skip) return;
  platform = await startFakePlatform({ users: [{ id: USER_ID, username: "lin", password: PASSWORD, email: "lin@example.com" }] });
  services = await startFakeModelServices(KEY);
  driver = await startDriver({ ...platformAt(platform), VELMORA_TEST_DIALOG_ANSWERS: dialogAnswers });
  await start();
  await program.signIn({ username: "lin", password: PASSWORD, userId: USER_ID });
  await ui.click("稍后在设置中配置");
  await ui.chooseOwnChannel();
  await configureServices();
  await page.close();
  await start();
  await waitFor("the restored session", async () => (await snapshot()).userId === USER_ID);
  await ui.click("视频创作");
  await waitFor("the create page", () => ui.exists(".vl-create"));
});

after(async () => {
  await page?.close().catch(() => undefined);
  await driver?.stop();
  await platform?.close();
  services?.stop();
});

test("a multimodal draft without references is refused with the pre-check's reason", { skip }, async () => {
  await ui.click("多模态");
  await ui.fill("作品标题", "海边灯塔");
  await ui.fill("视频描述", "海边的灯塔");
  await ui.waitForText(".vl-create__hint", "请添加至少一个参考素材");
  await screenshot("create-page-idle");
  await ui.click("开始生成");
  await waitFor("the pre-check notice", async () => (await toasts()).includes("info|还差一步|请添加至少一个参考素材"));
});

test("the optimise button replaces the prompt with the service's answer", { skip }, async () => {
  await control("/__fake/state", { chatAnswer: OPTIMIZED });
  await ui.click("智能优化");
  await ui.click("E2E 电影感");
  await waitFor("the optimised prompt", async () => (await ui.value('textarea[aria-label="视频描述"]')) === OPTIMIZED, 30000);
  assert.ok((await toasts()).includes("success|提示词优化完成|已使用“E2E 电影感”更新视频描述。"));
  assert.equal(await page.execute(`return document.querySelector('textarea[aria-label="视频描述"]').readOnly;`), false);
});

test("a pasted image and a picked audio file are uploaded with progress, submitted and followed to the finished video", { skip }, async () => {
  // The image comes from the clipboard as a user pastes it; the audio file from the open dialog.
  const pasted = await page.executeAsync(
    `const [bytes, done] = arguments;
     const file = new File([new Uint8Array(bytes)], "clipboard.png", { type: "image/png" });
     const data = new DataTransfer();
     data.items.add(file);
     const event = new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true });
     document.querySelector(".vl-create").dispatchEvent(event);
     done(event.defaultPrevented);`,
    [[...gradientPng(320, 200)]],
  );
  assert.equal(pasted, true, "the page did not take the pasted image");
  await waitFor("the pasted image", async () => (await page.execute(`return document.querySelectorAll(".vl-reference[data-reference-id]").length;`)) === 1);
  const audio = join(workDir, "浪声.mp3");
  writeFileSync(audio, Buffer.alloc(4096, 7));
  writeFileSync(dialogAnswers, JSON.stringify([audio]));
  await ui.click("添加素材");
  await waitFor("the audio reference", async () => (await page.execute(`return document.querySelectorAll(".vl-reference[data-reference-id]").length;`)) === 2);
  await ui.fill("素材称呼 浪声.mp3", "浪声");
  // The pasted picture is shown from its file through the program's media server.
  await waitFor("the pasted image's preview", () =>
    page.execute(`const img = document.querySelector(".vl-reference__preview img"); return Boolean(img && img.complete && img.naturalWidth === 320);`),
  );

  // Each upload takes a while, so the progress can be seen; the task runs once and then finishes.
  for (const name of ["a", "b"]) {
    await script({ method: "POST", path: "/v1/files/upload", delayMs: 2500, once: true, body: { url: `https://files.fake-model-services.test/uploads/${name}` } });
  }
  await script({ method: "POST", path: "/v1/videos", once: true, body: { id: REMOTE_ID, status: "queued" } });
  await script({ method: "GET", path: `/v1/videos/${REMOTE_ID}`, once: true, body: { id: REMOTE_ID, status: "running", progress: 40 } });
  await script({ method: "GET", path: `/v1/videos/${REMOTE_ID}`, body: { id: REMOTE_ID, status: "succeeded", video_url: `${services.url}/media/${REMOTE_ID}.mp4` } });
  await script({ method: "GET", path: `/media/${REMOTE_ID}.mp4`, headers: { "content-type": "video/mp4" }, body: VIDEO_BYTES });

  await ui.click("开始生成");
  await ui.waitForText(".vl-create__generate", /正在(处理|上传)素材 \d\/2/, 10000);
  await ui.waitForText('[aria-label="上传进度"]', "可切换页面", 10000);
  await screenshot("create-page-uploading");

  const submitted = await waitFor("the submitted task", async () => (await snapshot()).tasks[0], 30000);
  assert.equal(submitted.title, "海边灯塔");
  assert.ok((await toasts()).includes("success|任务已提交|可以继续创作，Velmora 会在后台跟踪进度。"));
  assert.equal(await ui.value('textarea[aria-label="视频描述"]'), "", "the prompt stayed after the submission");

  await waitFor("the completion notice", async () => (await toasts()).includes("success|生成完成|《海边灯塔》已保存到作品库。"), 40000);
  await screenshot("create-page-completed");

  const { tasks } = await resolved("bootstrap_app");
  const task = tasks.find((entry) => entry.id === submitted.id);
  assert.equal(task.status, "completed");
  assert.ok(task.outputPath && existsSync(task.outputPath), `no video at ${task.outputPath}`);
  assert.equal(readFileSync(task.outputPath, "utf8"), VIDEO_BYTES);
  assert.deepEqual(task.references.map((reference) => [reference.kind, reference.alias]), [["image", null], ["audio", "浪声"]]);

  // The request carried both references, and the task is on the tasks page.
  const requests = await (await fetch(services.url + "/__fake/requests")).json();
  const body = JSON.parse(requests.find((request) => request.method === "POST" && request.target === "/v1/videos").body);
  assert.ok(JSON.stringify(body).includes("uploads/a") && JSON.stringify(body).includes("uploads/b"), JSON.stringify(body));
  await ui.click("任务");
  await ui.waitForText(`[data-task-id="${submitted.id}"]`, "海边灯塔");
});

test("a picture dropped onto the page from outside the window joins the references and shows through the media server", { skip: skip || dropSkip }, async () => {
  await ui.click("视频创作", ".vl-sidebar");
  await ui.click("多模态");
  const references = () => page.execute(`return document.querySelectorAll(".vl-reference[data-reference-id]").length;`);
  const before = await references();
  const picture = join(workDir, "拖入的海报.png");
  writeFileSync(picture, gradientPng(240, 160));
  await dropFilesOnto(page, ".vl-create__prompt", picture);
  await waitFor("the dropped picture", async () => (await references()) === before + 1);
  await waitFor("the dropped picture's preview", () =>
    page.execute(`return [...document.querySelectorAll(".vl-reference__preview img")].some((img) => img.complete && img.naturalWidth === 240);`),
  );
  await screenshot("create-page-dropped-picture");
});

test("a preset chosen in a picture's menu replaces the picture in the draft with the processed one", { skip }, async () => {
  await ui.click("视频创作", ".vl-sidebar");
  await ui.click("多模态");
  const ids = () => page.execute(`return [...document.querySelectorAll(".vl-reference[data-reference-id]")].map((card) => card.dataset.referenceId);`);
  const before = await ids();
  const picture = join(workDir, "待处理的猫.png");
  writeFileSync(picture, gradientPng(200, 150));
  writeFileSync(dialogAnswers, JSON.stringify([picture]));
  await ui.click("添加素材");
  const [added] = await waitFor("the added picture", async () => {
    const now = await ids();
    const fresh = now.filter((id) => !before.includes(id));
    return fresh.length === 1 ? fresh : undefined;
  });
  const position = (await ids()).indexOf(added);
  await control("/__fake/state", { seedanceImages: { pollsBeforeDone: 0 } });

  // The user opens the picture's menu and picks the preset.
  await page.execute(
    `const card = document.querySelector(\`[data-reference-id="\${arguments[0]}"]\`);
     const box = card.getBoundingClientRect();
     card.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: box.x + 20, clientY: box.y + 20 }));`,
    [added],
  );
  await waitFor("the picture's menu", () => ui.exists('.vl-create__menu [role="menuitem"]'));
  await screenshot("create-page-reference-menu");
  await ui.click(PRESET.name, ".vl-create__menu");
  await waitFor("the replacing notice", async () =>
    (await toasts()).includes(`success|图片处理完成|已使用“${PRESET.name}”替换原素材，可随时撤回。`), 30000);

  // The processed picture sits where the dropped one was, as a file of the output folder.
  const draft = await waitFor("the replaced reference", async () => {
    const now = await ids();
    return now.length === before.length + 1 && !now.includes(added) ? now : undefined;
  });
  const reference = (await snapshot()).draftReferences.find((entry) => entry.id === draft[position]);
  assert.ok(reference, "the processed picture is not in the draft");
  assert.ok(reference.path.startsWith(join(workDir, "create-works")), reference.path);
  assert.ok(existsSync(reference.path));
  const requests = await (await fetch(services.url + "/__fake/requests")).json();
  const submit = requests.find((request) => request.method === "POST" && request.target === "/v1/image/generations");
  assert.ok(JSON.parse(submit.body).prompt.includes(PRESET.prompt), submit.body);
  await program.screenshotBothThemes("create-page-reference-processed");
});
