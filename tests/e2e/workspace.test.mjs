// The workspace frame in the real window against the fake platform: the launch screen, signing in with a
// remembered login, the onboarding once per user (its folder in the settings, its key in the real keyring), a
// screenshot of the signed-in workspace, and the order of the account gate's screens.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { startFakePlatform } from "../fakes/platform/server.mjs";
import { filesHolding, serviceKeyInKeyring } from "./key_checks.mjs";
import { pageUi, waitFor } from "./page_ui.mjs";
import { platformAt, startDriver, startProgram, workDir } from "./webdriver.mjs";
import { saveWindowScreenshot } from "./program_session.mjs";


const PASSWORD = "frame e2e password";
const KEY = "sk-onboarding-0123456789abcdef";
const users = [
  { id: "user-alice", username: "alice", password: PASSWORD, email: "alice@example.com" },
  { id: "user-bob", username: "bob", password: PASSWORD, email: "bob@example.com" },
  { id: "user-gina", username: "gina", password: PASSWORD, email: "gina@example.com", forcePasswordChange: true },
];
const dialogAnswers = join(workDir, "workspace-dialog-answer.json");
const worksFolder = join(workDir, "作品 folder");

let platform;
let driver;
let page;
let ui;

// The screen the gate shows, or "app" once the workspace is there.
const gateScreen = () =>
  page.execute(`const gate = document.querySelector("[data-gate]");
    if (gate) return gate.dataset.gate;
    return document.querySelector(".vl-shell") ? "app" : null;`);

const waitForScreen = (screen, timeoutMs) =>
  waitFor(`the ${screen} screen`, async () => (await gateScreen()) === screen, timeoutMs);

const fillById = (id, value) =>
  page.execute(
    `const el = document.getElementById(arguments[0]);
     Object.getOwnPropertyDescriptor(Object.getPrototypeOf(el), "value").set.call(el, arguments[1]);
     el.dispatchEvent(new Event("input", { bubbles: true }));`,
    [id, value],
  );

const clickSelector = (selector) =>
  waitFor(`the element ${selector}`, () =>
    page.execute(`const el = document.querySelector(arguments[0]); if (!el || el.disabled) return false; el.click(); return true;`, [selector]),
  );

async function signInThroughTheForm(username, { rememberPassword = false } = {}) {
  await waitForScreen("signIn");
  await fillById("vl-sign-in-name", username);
  await fillById("vl-sign-in-password", PASSWORD);
  if (rememberPassword) await ui.check("记住密码仅保存在本机系统安全凭据库，适用于信任设备");
  await clickSelector(".vl-gate-panel__submit");
}

// The login the keyring remembers for the sign-in screen, if any.
function rememberedLogin() {
  try {
    const text = execFileSync("secret-tool", ["lookup", "service", "ai.velmora.desktop", "account", "vl-platform-login"], {
      encoding: "utf8",
      stdio: ["ignore", "pipe", "ignore"],
    });
    return text ? JSON.parse(text) : null;
  } catch {
    return null;
  }
}

async function signOut() {
  await clickSelector(".vl-account__trigger");
  await ui.click("退出登录");
  await waitForScreen("signIn");
  // The form fills in a remembered login once the keyring answers; a name typed before that could be lost.
  const remembered = rememberedLogin();
  if (remembered?.password) {
    await waitFor("the remembered login in the form", async () => (await ui.value("#vl-sign-in-password")) === remembered.password);
  }
}

// The browser says the network went away or came back, as WebKit does when the system's network changes.
const setBrowserOnline = (online) =>
  page.execute(
    `Object.defineProperty(navigator, "onLine", { configurable: true, get: () => arguments[0] });
     window.dispatchEvent(new Event(arguments[0] ? "online" : "offline"));`,
    [online],
  );

// Lets the page render what the last event changed.
const afterRender = () =>
  page.executeAsync(`const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));`);

async function restartProgram() {
  await page.close();
  page = await startProgram(driver);
  ui = pageUi(page);
}

before(async () => {
  platform = await startFakePlatform({ users });
  mkdirSync(worksFolder, { recursive: true });
  writeFileSync(dialogAnswers, JSON.stringify(worksFolder));
  driver = await startDriver({ ...platformAt(platform), VELMORA_TEST_DIALOG_ANSWERS: dialogAnswers });
  page = await startProgram(driver);
  ui = pageUi(page);
});

after(async () => {
  await page?.close().catch(() => undefined);
  await driver?.stop();
  await platform?.close();
});

test("the launch screen shows while the page starts, then leaves for the sign-in screen", async () => {
  assert.equal(await page.execute(`return document.querySelector(".vl-launch") !== null;`), true);
  assert.equal(
    await page.execute(`return document.querySelector(".vl-launch").getAttribute("aria-label");`),
    "Velmora AI 正在启动",
  );
  await waitForScreen("signIn");
  assert.equal(await page.execute(`return document.querySelector(".vl-launch") !== null;`), false);
});

test("a login remembered in the keyring fills the sign-in screen and signs in", async () => {
  await signInThroughTheForm("alice", { rememberPassword: true });
  await waitFor("the onboarding", () => ui.exists(".vl-onboarding"));
  assert.deepEqual(rememberedLogin(), { username: "alice", password: PASSWORD });

  // The onboarding is put off for now; it must come back for this user later, so the key is left alone.
  await signOut();
  assert.equal(await ui.value("#vl-sign-in-password"), PASSWORD);
  assert.equal(await ui.value("#vl-sign-in-name"), "alice");
  assert.deepEqual(await page.execute(`return [...document.querySelectorAll("input[type=checkbox]")].map((b) => b.checked);`), [true, true]);
  await clickSelector(".vl-gate-panel__submit");
  await waitFor("the workspace or its onboarding", async () => (await gateScreen()) === "app");
  assert.equal(await page.execute(`return document.querySelector(".vl-launch") !== null;`), false);
});

test("the onboarding saves the chosen folder and the key into the real keyring, once per user", async () => {
  await waitFor("the onboarding", () => ui.exists(".vl-onboarding"));
  await ui.click("选择");
  await waitFor("the chosen folder", async () => (await ui.value("#vl-onboarding-folder")) === worksFolder);
  await fillById("vl-onboarding-key", "  " + KEY + " ");
  await ui.click("保存目录并开始创作");
  const failure = await waitFor("the onboarding to close", async () =>
    (await ui.exists(".vl-onboarding")) ? ui.text(".vl-onboarding [role=alert]") : "closed",
  );
  assert.equal(failure, "closed");

  const { resolved: bundle } = await page.invoke("bootstrap_app", { expectedAccountId: "user-alice" });
  assert.equal(bundle.settings.outputDirectory, worksFolder);
  // The managed channel is active and takes no key: the key belongs to the user's own default video service.
  const ownVideo = bundle.settings.videoApiServices.find((service) => !service.id.startsWith("velmora-default-"));
  assert.equal(bundle.settings.activeVideoApiServiceId, "velmora-default-video");
  assert.equal(ownVideo.keyConfigured, true);
  assert.equal(serviceKeyInKeyring("user-alice", ownVideo.id), KEY);
  assert.deepEqual(filesHolding(KEY), []);

  // Not again for this user, also after a restart…
  await restartProgram();
  await waitForScreen("app");
  assert.equal(await ui.exists(".vl-onboarding"), false);

  // …but for another user on the same machine.
  await signOut();
  await fillById("vl-sign-in-name", "bob");
  await fillById("vl-sign-in-password", PASSWORD);
  await clickSelector(".vl-gate-panel__submit");
  await waitForScreen("app");
  await waitFor("bob's onboarding", () => ui.exists(".vl-onboarding"));
  await ui.click("稍后在设置中配置");
  await waitFor("the settings page", () => ui.exists(".vl-settings"));
});

test("a screenshot of the signed-in workspace", async () => {
  await ui.click("视频创作");
  await ui.waitForText(".vl-topbar__crumb", "视频创作");
  await saveWindowScreenshot(page, "signed-in-workspace");
});

test("the gate shows a locked account before offline, and offline before a password change", async () => {
  await signOut();
  await signInThroughTheForm("gina");
  await waitForScreen("passwordChange");

  await setBrowserOnline(false);
  await waitForScreen("offline");
  assert.match(await ui.text(".vl-offline"), /离线只读/);

  [...platform.state.accounts.users.values()].find((user) => user.username === "gina").status = "locked";
  await setBrowserOnline(true); // coming back asks the platform for the account again
  await waitForScreen("locked");
  assert.match(await ui.text("[data-gate=locked]"), /账号已被锁定/);
  await setBrowserOnline(false);
  await afterRender();
  assert.equal(await gateScreen(), "locked");

  await setBrowserOnline(true);
  await ui.click("退出账号");
  await waitForScreen("signIn");
});
