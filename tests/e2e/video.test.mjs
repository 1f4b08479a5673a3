// Video generation in the real window, against the fake platform and the fake model services: the page's bridge
// submits a draft with an image reference (the reference goes up through the service's upload endpoint with
// progress events), asks for the task until the service reports it finished, and the video lands in the output
// folder with its parameters file; after a restart the tasks page shows the task completed. Then a task that
// finishes while the program is closed: the platform was told of it at submission, holds the finished delivery,
// and the offline sync after a restart stores the video. Last, what the user does with a finished video: a copy
// saved from the tasks page and the works library (also of a video whose automatic save failed), and the result
// shown in its folder on a desktop without a file manager service, or a notice when even that cannot be done.
import assert from "node:assert/strict";
import { chmodSync, existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { dirname, join } from "node:path";
import { after, before, test } from "node:test";
import { startFakePlatform } from "../fakes/platform/server.mjs";
import { waitFor } from "./page_ui.mjs";
import { mp4Text } from "./pictures.mjs";
import { platformAt, startDriver, workDir } from "./webdriver.mjs";
import { programSession } from "./program_session.mjs";
import { fakeServicesBinary, startFakeModelServices } from "./fake_model_services.mjs";

const skip = fakeServicesBinary ? false : "the fake model services are not built";

const USER_ID = "user-lin";
const PASSWORD = "video e2e password";
const KEY = "sk-e2e-video-fedcba9876543210";
const SERVICE_ID = "e2e-seedance";
// An 1×1 PNG picture, as a user would attach.
const PNG = Buffer.from(
  "89504e470d0a1a0a0000000d4948445200000001000000010802000000907753de0000000c49444154789c63f8cfc0000003010100c9fe92ef0000000049454e44ae426082",
  "hex",
);

let platform;
let services;
let driver;
let page;
let ui;

// The save dialog answers with the path written here; the folder handler records what it was asked to open.
const dialogAnswer = join(workDir, "video-dialog-answer.json");
const openedFolders = join(workDir, "opened-folders.txt");

// The desktop's default handler for folders, as a file manager would install it, except that it only writes down
// the URI it was handed. The session bus of the tests has no FileManager1 service.
function installFolderHandler() {
  const script = join(workDir, "open-folder.sh");
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$@" >> '${openedFolders}'\n`);
  chmodSync(script, 0o755);
  const applications = join(process.env.XDG_DATA_HOME, "applications");
  mkdirSync(applications, { recursive: true });
  writeFileSync(join(applications, "e2e-folders.desktop"),
    `[Desktop Entry]\nType=Application\nName=E2E Folders\nExec=${script} %u\nMimeType=inode/directory;\n`);
  mkdirSync(process.env.XDG_CONFIG_HOME, { recursive: true });
  writeFileSync(join(process.env.XDG_CONFIG_HOME, "mimeapps.list"), "[Default Applications]\ninode/directory=e2e-folders.desktop\n");
}

const program = programSession(() => driver);
const { resolved, snapshot } = program;

async function fake(path, body) {
  const response = await fetch(services.url + path, body === undefined ? {} : {
    method: "POST", headers: { "content-type": "application/json" }, body: JSON.stringify(body),
  });
  return response.json();
}


async function start() {
  ({ page, ui } = await program.start());
}

before(async () => {
  if (skip) return;
  platform = await startFakePlatform({
    users: [{ id: USER_ID, username: "lin", password: PASSWORD, email: "lin@example.com" }],
  });
  services = await startFakeModelServices(KEY);
  installFolderHandler();
  driver = await startDriver({ ...platformAt(platform), VELMORA_TEST_DIALOG_ANSWERS: dialogAnswer });
  await start();
  await program.signIn({ username: "lin", password: PASSWORD, userId: USER_ID });
  await ui.click("稍后在设置中配置");
  await ui.chooseOwnChannel();

  // The user's own Seedance video service on the fake, with its key in the keyring.
  const { settings } = await resolved("bootstrap_app");
  const [template] = settings.videoApiServices;
  assert.ok(template, "the settings carry no video service to start from");
  settings.videoApiServices = [
    ...settings.videoApiServices,
    { ...template, id: SERVICE_ID, name: "E2E Seedance", baseUrl: services.url, protocol: "seedance-video" },
  ];
  settings.activeVideoApiServiceId = SERVICE_ID;
  settings.outputDirectory = join(workDir, "作品");
  await resolved("save_settings", { settings, expectedAccountId: USER_ID });
  await resolved("store_service_secret", { serviceId: SERVICE_ID, value: KEY, expectedAccountId: USER_ID });
});

after(async () => {
  await page?.close().catch(() => undefined);
  await driver?.stop();
  await platform?.close();
  services?.stop();
});

test("a draft with an image becomes a task whose finished video lands in the output folder", { skip }, async () => {
  const image = join(workDir, "首帧.png");
  writeFileSync(image, PNG);
  await page.executeAsync(`const done = arguments[0];
    window.__uploadEvents = [];
    window.__velmora.listen("vl-upload-progress", (payload) => window.__uploadEvents.push(payload)).then(() => done());`);

  const draft = {
    title: "海边日落",
    prompt: "海浪拍打礁石，镜头缓缓推进",
    references: [{ id: "ref-1", name: "首帧.png", path: image, kind: "image", size: PNG.length }],
    parameters: {
      mode: "i2v", model: "seedance-2.0-fast-i2v", tier: "fast", region: "domestic", seconds: "5",
      resolution: "720p", ratio: "16:9", generateAudio: false, seed: -1, returnLastFrame: false,
    },
  };
  const task = await resolved("submit_video", { draft });
  assert.equal(task.status, "queued");
  assert.equal(task.apiServiceId, SERVICE_ID);

  // The image went up first, then the task was posted with its link as the first frame.
  const requests = await fake("/__fake/requests");
  const upload = requests.find((request) => request.target.endsWith("/v1/files/upload"));
  assert.ok(upload, "the reference was not uploaded");
  const posted = requests.find((request) => request.method === "POST" && request.target === "/v1/videos");
  assert.deepEqual(JSON.parse(posted.body).images, ["https://files.fake-model-services.test/uploads/首帧.png"]);
  const stages = await page.execute("return window.__uploadEvents.map((event) => event.stage);");
  assert.deepEqual(stages, ["preparing", "uploading", "submitting"]);

  await fake("/__fake/state", { videoTasks: { [task.remoteId]: { status: "processing", progress: 40 } } });
  const running = await resolved("query_video_task", { id: task.id });
  assert.deepEqual([running.task.status, running.task.progress, running.justCompleted], ["in_progress", 40, false]);

  await fake("/__fake/state", {
    videoFiles: { "sunset.mp4": mp4Text("the finished video") },
    videoTasks: { [task.remoteId]: { status: "succeeded", video_url: services.url + "/files/sunset.mp4" } },
  });
  const done = await waitFor("the completed task", async () => {
    const answer = await resolved("query_video_task", { id: task.id });
    return answer.task.status === "completed" ? answer : undefined;
  });
  assert.equal(done.justCompleted, true);
  const video = done.task.outputPath;
  assert.ok(video?.startsWith(join(workDir, "作品")), video);
  assert.equal(readFileSync(video, "utf8"), mp4Text("the finished video"));
  const parameters = JSON.parse(readFileSync(join(dirname(video), "parameters.json"), "utf8"));
  assert.equal(parameters.id, task.id);

  // The tasks page loads the account's tasks at start and shows this one finished.
  await page.close();
  await start();
  await waitFor("the restored session", async () => (await snapshot()).userId === USER_ID);
  await ui.click("任务");
  const card = `[data-task-id="${task.id}"]`;
  await ui.waitForText(card, "海边日落");
  assert.ok(await ui.exists(`${card} .vl-task-card__actions`));
  assert.match(await ui.text(card), /在资源管理器显示/);
  assert.equal((await snapshot()).tasks.find((entry) => entry.id === task.id)?.status, "completed");
  await program.screenshot("video-task-completed");
  assert.ok(existsSync(video));
});

test("a task finished while the program was closed is stored by the offline sync after a restart", { skip }, async () => {
  const draft = {
    title: "夜航",
    prompt: "夜里的渡轮驶过港口",
    references: [],
    parameters: {
      mode: "t2v", model: "seedance-2.0-fast-t2v", tier: "fast", region: "domestic", seconds: "5",
      resolution: "720p", ratio: "16:9", generateAudio: false, seed: -1, returnLastFrame: false,
    },
  };
  const task = await resolved("submit_video", { draft });
  // The platform was told of the running task, with the provider's id, address and key.
  const registration = platform.state.videoDeliveries.registrations.find((entry) => entry.localTaskId === task.id);
  assert.deepEqual(registration, {
    userId: USER_ID, apiKey: KEY, localTaskId: task.id, providerBaseUrl: services.url, providerTaskId: task.remoteId,
  });
  const registered = platform.state.requests.find((request) => request.path === "/v1/video-deliveries");
  assert.ok(registered.headers["x-velmora-device"], "the registration carried no device id");

  // The program closes; meanwhile the platform collects the result (and a malformed entry beside it).
  await page.close();
  await fake("/__fake/state", { videoFiles: { "night.mp4": mp4Text("the offline video") } });
  platform.state.videoDeliveries.pending.push(
    { userId: USER_ID, acknowledged: false, item: { id: "d-bad", localTaskId: task.id, status: "completed", progress: 300 } },
    {
      userId: USER_ID, acknowledged: false,
      item: { id: "d-1", localTaskId: task.id, status: "completed", progress: 100, downloadUrl: services.url + "/files/night.mp4", error: null },
    },
  );

  await start();
  await waitFor("the restored session", async () => (await snapshot()).userId === USER_ID);
  // The page syncs by itself as well; whichever sync comes first stores the video, the other only acknowledges.
  const synced = await resolved("sync_offline_video_results");
  assert.ok(synced.every((entry) => entry.id === task.id), JSON.stringify(synced));
  const stored = await waitFor("the stored video", async () => {
    const { tasks } = await resolved("bootstrap_app");
    const found = tasks.find((entry) => entry.id === task.id);
    return found?.status === "completed" && found.outputPath ? found : undefined;
  });
  assert.equal(readFileSync(stored.outputPath, "utf8"), mp4Text("the offline video"));
  assert.ok(stored.outputPath.startsWith(join(workDir, "作品")), stored.outputPath);
  assert.deepEqual([...new Set(platform.state.videoDeliveries.acknowledged)], ["d-1"]);

  await ui.click("任务");
  const card = `[data-task-id="${task.id}"]`;
  await ui.waitForText(card, "夜航");
  await waitFor("the completed card", async () => /在资源管理器显示/.test(await ui.text(card)));
});

test("a finished video is saved as a copy from its card, even when its automatic save failed", { skip }, async () => {
  const draft = {
    title: "雨中街道",
    prompt: "雨夜的街道，霓虹倒映在水面",
    references: [],
    parameters: {
      mode: "t2v", model: "seedance-2.0-fast-t2v", tier: "fast", region: "domestic", seconds: "5",
      resolution: "720p", ratio: "16:9", generateAudio: false, seed: -1, returnLastFrame: false,
    },
  };
  const task = await resolved("submit_video", { draft });
  // The provider reports the video finished, but its file is not there yet: the automatic save fails.
  await fake("/__fake/state", {
    videoTasks: { [task.remoteId]: { status: "succeeded", video_url: services.url + "/files/rain.mp4" } },
  });
  const done = await waitFor("the completed task", async () => {
    const answer = await resolved("query_video_task", { id: task.id });
    return answer.task.status === "completed" ? answer.task : undefined;
  });
  assert.ok(!done.outputPath, done.outputPath);
  assert.match(done.error, /自动保存到本机失败/);
  await fake("/__fake/state", { videoFiles: { "rain.mp4": mp4Text("the rainy street") } });

  // The page lists the account's tasks as it loads them at start.
  await page.close();
  await start();
  await waitFor("the restored session", async () => (await snapshot()).userId === USER_ID);
  await ui.click("任务");
  const card = `[data-task-id="${task.id}"]`;
  await ui.waitForText(card, "雨中街道");
  const fromTasks = join(workDir, "副本", "雨中街道.mp4");
  writeFileSync(dialogAnswer, JSON.stringify(fromTasks));
  await ui.click("保存成片", card);
  await waitFor("the copy from the tasks page", () => existsSync(fromTasks) && readFileSync(fromTasks, "utf8") === mp4Text("the rainy street"));
  const request = JSON.parse(readFileSync(dialogAnswer + ".request", "utf8"));
  assert.equal(request.title, "保存成片");
  assert.match(request.defaultPath, new RegExp(`^雨中街道-${task.id.slice(0, 8)}\\.mp4$`));
  await waitFor("the saved notice", async () => (await program.lastToast())?.title === "成片已保存");
  assert.equal((await program.lastToast()).message, `已保存到：${fromTasks}`);
  await program.screenshotBothThemes("tasks-video-copy-saved");

  await ui.click("作品库");
  await ui.waitForText(card, "雨中街道");
  const fromLibrary = join(workDir, "副本", "作品库的雨中街道.mp4");
  writeFileSync(dialogAnswer, JSON.stringify(fromLibrary));
  await ui.click("保存成片", card);
  await waitFor("the copy from the works library", () => existsSync(fromLibrary) && readFileSync(fromLibrary, "utf8") === mp4Text("the rainy street"));
  await program.screenshotBothThemes("library-video-copy-saved");
  // The stored task is left as it was.
  const stored = (await resolved("bootstrap_app")).tasks.find((entry) => entry.id === task.id);
  assert.ok(!stored.outputPath, stored.outputPath);
});

test("the result is shown in its folder without a file manager service, and a notice says when it cannot be", { skip }, async () => {
  const saved = (await resolved("bootstrap_app")).tasks.find((entry) => entry.status === "completed" && entry.outputPath);
  assert.ok(saved, "no task with a saved video");
  await ui.click("任务");
  const card = `[data-task-id="${saved.id}"]`;
  await ui.waitForText(card, saved.title);
  await ui.click("在资源管理器显示", card);
  // The handler is handed the folder (as a path or a URI); only the folder ever reaches it, never the video itself.
  const asPath = (line) => (line.startsWith("file:") ? fileURLToPath(line) : line);
  const opened = () => (existsSync(openedFolders) ? readFileSync(openedFolders, "utf8").trim().split("\n").map(asPath) : []);
  await waitFor("the folder handed to the folder handler", () => opened().length > 0);
  assert.deepEqual(opened(), [dirname(saved.outputPath)]);

  // The result's folder is gone: nothing can show it, and the user is told.
  rmSync(dirname(saved.outputPath), { recursive: true, force: true });
  await ui.click("在资源管理器显示", card);
  const notice = await waitFor("the notice", async () => {
    const last = await program.lastToast();
    return last?.title === "无法打开文件夹" ? last : undefined;
  });
  assert.deepEqual([notice.tone, notice.message], ["error", "文件所在的文件夹不存在。"]);
  await program.screenshotBothThemes("tasks-reveal-failed");
  assert.deepEqual(opened(), [dirname(saved.outputPath)]);
});
