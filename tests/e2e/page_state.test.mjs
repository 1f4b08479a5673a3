// The page's state container in the real program: after sign-in it holds what the program stores for the
// account, an error notice shows as a toast, and the notice's report reaches the platform's error log with no
// token, key or local path in it.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { startFakePlatform } from "../fakes/platform/server.mjs";
import { waitFor } from "./page_ui.mjs";
import { completedVideoTask, hasPageState, inPageState } from "./page_state_hooks.mjs";
import { platformAt, startDriver } from "./webdriver.mjs";
import { programSession } from "./program_session.mjs";

const PASSWORD = "correct horse battery";
const USER_ID = "user-ann";

let fake;
let driver;
let page;

const program = programSession(() => driver);
const { snapshot } = program;

before(async () => {
  fake = await startFakePlatform({ users: [{ id: USER_ID, username: "ann", email: "ann@example.com", password: PASSWORD }] });
  driver = await startDriver(platformAt(fake));
  ({ page } = await program.start({ until: "opened" }));
});

after(async () => {
  await page?.close().catch(() => undefined);
  await driver?.stop();
  await fake?.close();
});

const inPage = (operation, ...args) => inPageState(page, operation, ...args);

test("the signed-in page holds the account's stored tasks and reports an error notice redacted", async () => {
  await waitFor("the state container", () => hasPageState(page));

  // Sign in through the state container, as the sign-in screen does, and store two tasks for the account.
  await waitFor("the first load", async () => (await snapshot()).ready);
  await program.signIn({ username: "ann", password: PASSWORD, userId: USER_ID });
  for (const task of [completedVideoTask("task-a", { title: "日落", apiServiceId: "velmora-default-video" }),
                     completedVideoTask("task-b", { title: "海浪", apiServiceId: "velmora-default-video" })]) {
    const stored = await page.invoke("update_task", { task });
    assert.equal(stored.rejected, undefined, stored.rejected);
  }

  // A new start restores the session and loads the account's tasks with the start-up bundle.
  await page.close();
  ({ page } = await program.start({ until: "opened" }));
  await waitFor("the state container", () => hasPageState(page));
  const restored = await waitFor("the restored account's tasks", async () => {
    const state = await snapshot();
    return state.ready && !state.loading && state.userId === USER_ID && state.tasks.length === 2 ? state : undefined;
  });
  assert.deepEqual(restored.tasks.map((task) => task.id).sort(), ["task-a", "task-b"]);

  // Notices show in the workspace, once the launch screen has gone.
  await waitFor("the workspace", () => page.execute(`return document.querySelector(".vl-toast-viewport") !== null;`));

  const { resolved: session } = await page.invoke("load_platform_session", {});
  const secrets = [
    session.accessToken,
    session.refreshToken,
    "sk-live_0123456789abcdef",
    "AIzaSyA1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6Q",
    "/home/ann/Videos/draft.mp4",
  ];
  const failure = `上游拒绝：文件 ${secrets[4]} Authorization: Bearer ${secrets[0]} key=${secrets[2]}\nx-goog-api-key: ${secrets[3]}`;
  await inPage("notify", "error", "AI 优化失败", failure);

  const toast = await waitFor("the error toast", () =>
    page.execute(`const card = document.querySelector(".vl-toast--error"); return card ? card.textContent : null;`),
  );
  assert.match(toast, /AI 优化失败/);

  const [report] = await waitFor("the error report", async () => (fake.state.errorLogs.length > 0 ? fake.state.errorLogs : undefined));
  assert.equal(report.source, "ui.notification");
  assert.equal(
    report.message,
    "AI 优化失败: 上游拒绝：文件 [LOCAL_PATH] Authorization: Bearer [REDACTED] key=[REDACTED_KEY]\nx-goog-api-key: [REDACTED]",
  );
  const body = JSON.stringify(fake.state.errorLogs);
  for (const secret of [...secrets, "/home/"]) assert.ok(!body.includes(secret), `the report carries ${secret}`);
});
