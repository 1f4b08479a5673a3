// The settings, integration and tasks pages in the real window, against the fake platform and the fake model
// services: a custom video service is added with its key, tested, its models discovered into the library and one
// of them given to a feature; everything is there again after a restart, with the key in the real keyring only.
// Then a task is deleted with its files from the tasks page, and only that task's folder goes. Last, the window's
// close: with unsaved settings it asks first, while a task runs it keeps the program, else it ends it.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync, existsSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { startFakePlatform } from "../fakes/platform/server.mjs";
import { filesHolding, serviceKeyInKeyring } from "./key_checks.mjs";
import { completedVideoTask } from "./page_state_hooks.mjs";
import { waitFor } from "./page_ui.mjs";
import { platformAt, startDriver } from "./webdriver.mjs";
import { programSession } from "./program_session.mjs";
import { fakeServicesBinary, startFakeModelServices } from "./fake_model_services.mjs";

const skip = fakeServicesBinary ? false : "the fake model services are not built";

const USER_ID = "user-mei";
const PASSWORD = "settings e2e password";
const KEY = "sk-e2e-video-0123456789abcdef";
const SERVICE_NAME = "E2E 视频";
const DISCOVERED = "seedance-1.0-pro";
const WRONG_KEY_MESSAGE = "视频服务可以访问，但该服务的 API Key 无效、已过期或没有接口权限。";

let platform;
let services;
let servicesUrl;
let driver;
let page;
let ui;

const program = programSession(() => driver);
const { resolved, snapshot } = program;

// The fake model services as their own process; their first line says where they listen.
async function fakeRequests() {
  const response = await fetch(servicesUrl + "/__fake/requests");
  return response.json();
}


async function start() {
  ({ page, ui } = await program.start());
}

async function restart() {
  await page.close();
  await start();
  await waitFor("the restored session", async () => (await snapshot()).userId === USER_ID);
}

before(async () => {
  if (skip) return;
  platform = await startFakePlatform({
    users: [{ id: USER_ID, username: "mei", password: PASSWORD, email: "mei@example.com" }],
  });
  services = await startFakeModelServices(KEY);
  servicesUrl = services.url;
  driver = await startDriver(platformAt(platform));
  await start();
  await program.signIn({ username: "mei", password: PASSWORD, userId: USER_ID });
  // The first sign-in of a user offers the onboarding; this run sets things up in the settings instead.
  await ui.click("稍后在设置中配置");
});

after(async () => {
  await page?.close().catch(() => undefined);
  await driver?.stop();
  await platform?.close();
  services?.stop();
});

const dialogMessage = async () =>
  page.execute(`const el = document.querySelector(".vl-dialog-message"); return el ? [el.className, el.textContent] : null;`);

// Tests the connection with `key` and answers the dialog's message once it has the expected tone.
// The answer appears in the room kept for it: the buttons stay as far below the key field as they were (a first
// save turns the dialog from adding into editing, which changes the fields above the key).
async function testConnectionWith(key, tone) {
  const buttonsTop = () =>
    page.execute(
      `const dialog = document.querySelector(".vl-provider-dialog");
       const key = [...dialog.querySelectorAll("label.vl-field")].find((label) => label.querySelector("span").textContent === "API Key");
       return dialog.querySelector(".vl-modal__actions").getBoundingClientRect().top - key.getBoundingClientRect().top;`,
    );
  await ui.fill("API Key", key, ".vl-provider-dialog");
  const before = await buttonsTop();
  await ui.click("测试连接", ".vl-provider-dialog");
  const answer = await waitFor(`a ${tone} answer of the connection test`, async () => {
    const message = await dialogMessage();
    return message && message[0].includes(tone) ? message[1] : undefined;
  }, 30000);
  assert.equal(await buttonsTop(), before, `the ${tone} answer "${answer}" pushed the buttons`);
  return answer;
}

test("a custom video service keeps its key, models and pool across a restart", { skip }, async () => {
  // The user's own channel, then the settings page with its integration tab.
  await ui.chooseOwnChannel();
  await ui.click("设置");
  await ui.click("API 整合");

  await ui.click("添加供应商");
  await ui.fill("供应商名称", SERVICE_NAME, ".vl-provider-dialog");
  await ui.fill("服务地址", servicesUrl + "/", ".vl-provider-dialog");

  assert.match(await testConnectionWith(KEY, "success"), /^连接正常 · \d+ms$/);
  assert.match(await ui.waitForText(".vl-provider-list", SERVICE_NAME), /已连接 · 1 个 Key/);
  assert.equal(await testConnectionWith("sk-wrong-key", "error"), WRONG_KEY_MESSAGE);
  await program.screenshot("settings-provider-test-error");
  // A key whose test just failed does not make the provider read as connected.
  await ui.waitForText(".vl-provider-list", /E2E 视频连接失败 · 1 个 Key/);
  assert.match(await ui.text(".vl-pane__foot"), /^0\/\d+ 个供应商已连接$/);
  // The save before each test is not announced as if all were well: the dialog's answer is the word on it.
  const savedNotices = (await program.snapshot()).toasts.filter((toast) => toast.title === "服务配置已保存");
  assert.deepEqual(savedNotices, []);

  // Discovery stores the right key again first, then offers the service's models.
  await ui.fill("API Key", KEY, ".vl-provider-dialog");
  await ui.click("识别模型", ".vl-provider-dialog");
  await waitFor("the discovery result", () => ui.exists('[aria-label="选择要加入的模型"]'), 30000);
  await ui.check(DISCOVERED, '[aria-label="选择要加入的模型"]');
  await ui.click("添加已选模型（1）");
  await ui.waitForText(".vl-model-list", DISCOVERED);
  // The key saved again for the discovery is no longer judged by the failed test.
  await ui.waitForText(".vl-provider-list", /E2E 视频已连接 · 1 个 Key/);

  // The model goes to the video generation pool as its default, and the draft is saved.
  const { settings: beforeSave } = await resolved("bootstrap_app");
  const service = beforeSave.videoApiServices.find((profile) => profile.name === SERVICE_NAME);
  assert.ok(service, "the provider was not saved");
  const recordId = `video:${service.id}:${DISCOVERED}`;
  const pool = '[data-feature="video.generate"]';
  await ui.click("管理可用模型", pool);
  await ui.check(DISCOVERED, pool);
  await ui.fill("视频生成默认模型", recordId, pool);
  await ui.click("保存更改");
  await waitFor("the saved pool", async () => {
    const { settings } = await resolved("bootstrap_app");
    return settings.modelPools.find((p) => p.featureId === "video.generate")?.defaultModelId === recordId;
  });
  // The allocation's save says only that the settings were saved, not the appearance text of the page's own save.
  const saved = (await snapshot()).toasts.filter((toast) => toast.title === "设置已保存");
  assert.deepEqual(saved.map((toast) => toast.message ?? ""), [""]);
  // Right after it the create page's model select shows the model the draft will run with, listed once.
  await ui.click("视频创作", ".vl-sidebar");
  const modelSelect = await waitFor("the create page's model select", () =>
    page.execute(`const s = document.querySelector('select[aria-label="模型"]');
      return s ? { value: s.value, shown: s.selectedOptions[0]?.textContent ?? "", labels: [...s.options].filter((o) => !o.hidden).map((o) => o.textContent) } : null;`));
  assert.ok(modelSelect.value.startsWith("video:"), `the select shows no record: ${JSON.stringify(modelSelect)}`);
  assert.equal(modelSelect.labels.filter((label) => label === modelSelect.shown).length, 1);
  assert.ok(!modelSelect.labels.some((label) => label.includes("原配置")), JSON.stringify(modelSelect.labels));
  // The notices are closed so the photographs show the select they would cover.
  await page.execute(`document.querySelectorAll(".vl-toast__close").forEach((button) => button.click());`);
  await program.screenshotBothThemes("create-page-after-allocation");

  // After a restart the settings page shows the provider connected, its model and the pool as left.
  await restart();
  await ui.click("设置");
  const row = await ui.waitForText(".vl-provider-list", SERVICE_NAME);
  assert.match(row, /已连接 · 1 个 Key · 1 个模型/);
  assert.equal(await ui.value(`${pool} select`), recordId);
  const { settings } = await resolved("bootstrap_app");
  const stored = settings.videoApiServices.find((profile) => profile.id === service.id);
  assert.deepEqual(
    { baseUrl: stored.baseUrl, keyConfigured: stored.keyConfigured, active: settings.activeVideoApiServiceId },
    { baseUrl: servicesUrl, keyConfigured: true, active: service.id },
  );
  assert.equal(settings.modelLibrary.find((record) => record.id === recordId)?.source, "discovered");

  // The key is in the real keyring, was sent only to the service, and no file holds it.
  assert.equal(serviceKeyInKeyring(USER_ID, service.id), KEY);
  assert.ok(!JSON.stringify(platform.state.requests).includes(KEY), "the platform saw the key");
  assert.ok(JSON.stringify(await fakeRequests()).includes(KEY), "the service never saw the key");
  assert.deepEqual(filesHolding(KEY), []);
});

test("deleting a task with its files from the tasks page removes only that task's folder", { skip }, async () => {
  const { settings } = await resolved("bootstrap_app");
  const output = settings.outputDirectory;
  assert.ok(output, "the program gave no output folder");
  for (const id of ["task-a", "task-b"]) {
    const folder = join(output, "result-" + id);
    mkdirSync(folder, { recursive: true });
    writeFileSync(join(folder, "video.mp4"), "video " + id);
    writeFileSync(join(folder, "parameters.json"), JSON.stringify({ id }));
    assert.equal(await resolved("update_task", { task: completedVideoTask(id, { outputPath: join(folder, "video.mp4") }) }), null);
  }

  // The page loads the account's tasks when it starts.
  await restart();
  await ui.click("任务");
  await ui.waitForText('[data-task-id="task-a"]', "任务 task-a");
  await ui.click("删除", '[data-task-id="task-a"]');
  await ui.click("记录和本地文件一起删除");

  await waitFor("the task's folder to go", () => !existsSync(join(output, "result-task-a")));
  assert.ok(existsSync(join(output, "result-task-b", "video.mp4")), "another task's files went too");
  await waitFor("the card to leave", async () => !(await ui.exists('[data-task-id="task-a"]')));
  assert.ok(await ui.exists('[data-task-id="task-b"]'));
  const { tasks } = await resolved("bootstrap_app");
  assert.deepEqual(tasks.map((task) => task.id), ["task-b"]);
});

// Whether the page shows a JavaScript dialog (its confirmation before closing), checked for a moment.
async function dialogShows(withinMs) {
  const deadline = Date.now() + withinMs;
  while (Date.now() < deadline) {
    try {
      await page.alertText();
      return true;
    } catch (error) {
      if (!/no such alert/.test(error.message)) return false;  // the window is gone: nothing can ask
    }
    await sleep(100);
  }
  return false;
}

// The close request of the window's frame: the same GTK close a window manager's close button makes. The
// driver may report a dialog that follows as the call's outcome, or the program may end before it answers.
const requestClose = () => page.invoke("plugin:window|close", {}).catch(() => undefined);
const programEnds = () => waitFor("the program to end", () => page.execute("return 1").then(() => false, () => true), 15000);
const concurrencyField = () =>
  page.execute(
    `return [...document.querySelectorAll("label")].find((l) => l.querySelector("span")?.textContent.trim() === "最大并行任务")
       ?.querySelector("input")?.value ?? null;`,
  );

test("closing the window asks while settings are unsaved and ends the program otherwise", { skip }, async () => {
  await ui.click("设置");
  await ui.click("通用");
  await ui.click("本地作品与任务");
  await ui.fill("最大并行任务", "4");

  // A running task keeps the program running (out of sight), and nothing is asked.
  const running = completedVideoTask("close-running", { status: "in_progress", progress: 10 });
  assert.equal(await resolved("update_task", { task: running }), null);
  await requestClose();
  assert.equal(await dialogShows(1500), false, "a close that keeps the program asked anyway");
  assert.equal(await concurrencyField(), "4");
  assert.equal(await resolved("update_task", { task: { ...running, status: "completed", progress: 100 } }), null);

  // With the task done the unsaved draft makes the close ask; staying keeps the program and the edit.
  await requestClose();
  assert.ok(await dialogShows(10000), "closing with unsaved settings did not ask");
  await page.dismissAlert();
  await sleep(500);
  assert.equal(await concurrencyField(), "4", "staying on the page lost the unsaved edit");

  // Confirming ends the program.
  await requestClose();
  assert.ok(await dialogShows(10000), "the second close did not ask");
  await page.acceptAlert();
  await programEnds();

  // Without unsaved edits the close ends the program without a question.
  await page.close().catch(() => undefined);  // the driver still holds the ended program's session
  await start();
  await ui.click("设置");
  await requestClose();
  assert.equal(await dialogShows(1000), false, "a close without unsaved edits asked");
  await programEnds();
});
