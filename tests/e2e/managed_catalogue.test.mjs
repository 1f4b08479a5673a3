// The managed channel's catalogue in the real program against the fake platform: a start with an expired
// session while the platform is away still shows what is stored and loads the catalogue once the platform is
// back; and a platform that names another address in its sessions never turns the catalogue merge into a save
// the program refuses, through a sign-in, a token refresh and a restart.
import assert from "node:assert/strict";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { after, before, test } from "node:test";
import { startFakePlatform } from "../fakes/platform/server.mjs";
import { waitFor } from "./page_ui.mjs";
import { completedVideoTask, hasPageState } from "./page_state_hooks.mjs";
import { platformAt, startDriver, workDir } from "./webdriver.mjs";
import { programSession } from "./program_session.mjs";

const PASSWORD = "catalogue e2e password";
const users = [
  { id: "user-olga", username: "olga", email: "olga@example.com", password: PASSWORD },
  { id: "user-pia", username: "pia", email: "pia@example.com", password: PASSWORD },
];
// The fake keeps its accounts and sessions here, so it can go away and come back as the same platform.
const stateFile = join(workDir, "managed-catalogue-platform.json");
const START_FAILURES = ["初始化失败", "作品切换失败"];

let fake;
// The program's platform address: the fake's first one, where it comes back after going away.
let platformBase;
let driver;
let page;

const program = programSession(() => driver);
const { snapshot } = program;

async function startFake() {
  const started = await startFakePlatform({ port: platformBase ? Number(new URL(platformBase).port) : 0, users, stateFile });
  platformBase = started.url;
  return started;
}

before(async () => {
  fake = await startFake();
  driver = await startDriver(platformAt(fake));
});

after(async () => {
  await page?.close().catch(() => undefined);
  await driver?.stop();
  await fake?.close();
});

const storedSettings = async () => (await page.invoke("bootstrap_app", {})).resolved.settings;
const managedModels = (settings) =>
  settings.modelLibrary.filter((record) => record.serviceId.startsWith("velmora-default-")).map((record) => record.modelId);
const managedAddresses = (settings) =>
  [settings.videoApiServices, settings.promptApiServices, settings.imageApiServices].map(
    (list) => list.find((profile) => profile.id.startsWith("velmora-default-"))?.baseUrl,
  );
const failureToasts = async () =>
  (await snapshot()).toasts.filter((toast) => START_FAILURES.includes(toast.title)).map((t) => `${t.title}: ${t.message}`);

function catalogueWith(modelId) {
  return {
    version: modelId,
    models: [
      { serviceId: "velmora-default-video", modelId, category: "video", name: "视频" },
      { serviceId: "velmora-default-text", modelId: "bytedance/doubao-seed-2.1-pro", category: "text", name: "文字" },
    ],
  };
}

async function putCatalogue(modelId) {
  const response = await fetch(fake.url + "/__fake/catalog", { method: "PUT", body: JSON.stringify(catalogueWith(modelId)) });
  assert.equal(response.status, 200);
}

const waitForStoredModel = (modelId, timeoutMs) =>
  waitFor(`the catalogue model ${modelId} in the stored settings`, async () => managedModels(await storedSettings()).includes(modelId), timeoutMs);

async function startSignedIn(userId) {
  ({ page } = await program.start({ until: "opened" }));
  await waitFor("the state container", () => hasPageState(page));
  return waitFor(`the signed-in ${userId}`, async () => {
    const state = await snapshot();
    return state.ready && !state.loading && state.userId === userId ? state : undefined;
  });
}

async function signIn(username, userId) {
  ({ page } = await program.start());
  await program.signIn({ username, password: PASSWORD, userId });
}

test("an expired session with the platform away keeps the stored data, and the catalogue loads once it is back", async () => {
  await signIn("olga", "user-olga");
  const stored = await page.invoke("update_task", { task: completedVideoTask("task-kept", { title: "离线也在" }) });
  assert.equal(stored.rejected, undefined, stored.rejected);
  await waitForStoredModel("seedance-2.0-fast-multi");

  // The session runs out while the program is closed, and the platform is away at the next start.
  const { resolved: session } = await page.invoke("load_platform_session", {});
  const expired = await page.invoke("save_platform_session", { session: { ...session, expiresAt: "2020-01-01T00:00:00.000Z" }, remember: true });
  assert.equal(expired.rejected, undefined, expired.rejected);
  await page.close();
  await fake.close();
  fake = undefined;

  const restored = await startSignedIn("user-olga");
  await waitFor("the stored task", async () => (await snapshot()).tasks.some((task) => task.id === "task-kept"));
  await sleep(1000); // the account switch after the first load has run by now
  assert.deepEqual(await failureToasts(), []);
  assert.ok(restored.ready);

  // Back, with a catalogue the program has not seen: the next heartbeat refreshes the session and the
  // catalogue follows without a restart.
  fake = await startFake();
  await putCatalogue("veo-back-online");
  await waitForStoredModel("veo-back-online", 60000);
  assert.ok((await snapshot()).tasks.some((task) => task.id === "task-kept"));
  await page.close();
  page = undefined;
});

test("a platform naming another address in its sessions: the merge holds through a sign-in, a refresh and a restart", async () => {
  // Plain http to a host that is not this machine: the program keeps its built-in platform address instead.
  fake.state.accounts.publicUrl = "http://platform.invalid/velmora-api";
  await putCatalogue("at-sign-in");
  await signIn("pia", "user-pia");
  await waitForStoredModel("at-sign-in");
  assert.deepEqual(managedAddresses(await storedSettings()), [platformBase, platformBase, platformBase]);

  // The token expires and a new catalogue is announced: the reload refreshes the session first.
  await waitFor("the realtime channel", async () => (await (await fetch(fake.url + "/__fake/realtime")).json()).length > 0);
  await putCatalogue("after-refresh");
  await fetch(fake.url + "/__fake/sessions/expire", { method: "POST", body: JSON.stringify({ userId: "user-pia" }) });
  await fetch(fake.url + "/__fake/realtime/push", {
    method: "POST",
    body: JSON.stringify({ userId: "user-pia", message: { type: "default-provider.catalog.updated", reason: "e2e", emittedAt: "" } }),
  });
  await waitForStoredModel("after-refresh");

  // A new start merges at once, with the session the refresh left.
  await page.close();
  await putCatalogue("after-restart");
  await startSignedIn("user-pia");
  await waitForStoredModel("after-restart");
  assert.deepEqual(managedAddresses(await storedSettings()), [platformBase, platformBase, platformBase]);
  assert.deepEqual(await failureToasts(), []);
});
