// Video generation in the real window, against the fake platform and the fake model services: the page's bridge
// submits a draft with an image reference (the reference goes up through the service's upload endpoint with
// progress events), asks for the task until the service reports it finished, and the video lands in the output
// folder with its parameters file; after a restart the tasks page shows the task completed. Then a task that
// finishes while the program is closed: the platform was told of it at submission, holds the finished delivery,
// and the offline sync after a restart stores the video.
import assert from "node:assert/strict";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { after, before, test } from "node:test";
import { startFakePlatform } from "../fakes/platform/server.mjs";
import { waitFor } from "./page_ui.mjs";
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
  driver = await startDriver(platformAt(platform));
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
    videoFiles: { "sunset.mp4": "the finished video" },
    videoTasks: { [task.remoteId]: { status: "succeeded", video_url: services.url + "/files/sunset.mp4" } },
  });
  const done = await waitFor("the completed task", async () => {
    const answer = await resolved("query_video_task", { id: task.id });
    return answer.task.status === "completed" ? answer : undefined;
  });
  assert.equal(done.justCompleted, true);
  const video = done.task.outputPath;
  assert.ok(video?.startsWith(join(workDir, "作品")), video);
  assert.equal(readFileSync(video, "utf8"), "the finished video");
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
  await fake("/__fake/state", { videoFiles: { "night.mp4": "the offline video" } });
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
  assert.equal(readFileSync(stored.outputPath, "utf8"), "the offline video");
  assert.ok(stored.outputPath.startsWith(join(workDir, "作品")), stored.outputPath);
  assert.deepEqual([...new Set(platform.state.videoDeliveries.acknowledged)], ["d-1"]);

  await ui.click("任务");
  const card = `[data-task-id="${task.id}"]`;
  await ui.waitForText(card, "夜航");
  await waitFor("the completed card", async () => /在资源管理器显示/.test(await ui.text(card)));
});
