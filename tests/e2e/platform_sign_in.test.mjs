// The real program signs in through the page's account client against the fake platform service, and the
// program's session store hands the session back after a restart.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { startFakePlatform } from "../fakes/platform/server.mjs";
import { waitFor } from "./page_ui.mjs";
import { platformAt, startDriver, startProgram } from "./webdriver.mjs";

const PASSWORD = "correct horse battery";
// The build's own platform address, where `scripts/run` keeps its fake platform.
const buildPlatformPort = /^http:\/\/127\.0\.0\.1:(\d+)$/.exec(process.env.VELMORA_PLATFORM_BASE_URL ?? "")?.[1];

let fake;
let fixedPortFake;
let driver;
let page;

// Holds the build's fixed platform port the way `scripts/run` does; where something already holds it, that
// something stands in.
async function holdTheBuildPlatformPort() {
  if (!buildPlatformPort) return undefined;
  return startFakePlatform({ port: Number(buildPlatformPort), users: [{ username: "Alice", password: PASSWORD }] }).catch(
    (error) => {
      if (error.code !== "EADDRINUSE") throw error;
      return undefined;
    },
  );
}

before(async () => {
  fixedPortFake = await holdTheBuildPlatformPort();
  fake = await startFakePlatform({ users: [{ username: "Alice", password: PASSWORD }] });
  driver = await startDriver(platformAt(fake));
  page = await startProgram(driver);
});

after(async () => {
  await page?.close().catch(() => undefined);
  await driver?.stop();
  await fake?.close();
  await fixedPortFake?.close();
});

// Runs one of the page's automation hooks and answers {value} or {error}.
function inPage(operation, argument) {
  return page.executeAsync(
    `const [operation, argument, done] = arguments;
     window.__velmoraAutomation[operation](argument).then(
       (value) => done({ value }),
       (error) => done({ error: String(error && error.message ? error.message : error) }));`,
    [operation, argument],
  );
}

test("a sign-in through the page reaches the platform and survives a restart of the program", async () => {
  const { resolved: deviceId } = await page.invoke("get_platform_device_id", {});
  assert.equal(typeof deviceId, "string");

  const signedIn = await inPage("signInWithPassword", { identifier: "  ALICE ", password: PASSWORD, remember: true });
  assert.equal(signedIn.error, undefined);
  const session = signedIn.value;
  assert.equal(session.user.username, "Alice");
  assert.equal(session.apiBaseUrl, fake.url);

  // What the platform saw: the browser's preflight for our origin, then the sign-in with the device header.
  const requests = fake.state.requests.filter((r) => r.path === "/v1/auth/login");
  assert.deepEqual(
    requests.map((r) => r.method),
    ["OPTIONS", "POST"],
  );
  assert.equal(requests[0].headers.origin, "velmora://app");
  const [, login] = requests;
  assert.equal(login.headers["x-velmora-device"], deviceId);
  assert.equal(login.headers.authorization, undefined);
  assert.equal(login.body.username, "ALICE");
  assert.match(login.body.email, /^u-[A-Za-z0-9_-]+@.+\.invalid$/);
  assert.equal(login.body.password, PASSWORD);
  assert.equal(login.body.deviceId, deviceId);
  // The password went to the platform only, and nothing went anywhere else: not to the build's fixed address.
  assert.ok(fake.state.requests.every((r) => r.path.startsWith("/v1/auth/login")));
  assert.deepEqual(fixedPortFake?.state.requests ?? [], []);

  await page.close();
  page = await startProgram(driver);
  const loaded = await page.invoke("load_platform_session", {});
  assert.deepEqual(
    {
      accessToken: loaded.resolved?.accessToken,
      refreshToken: loaded.resolved?.refreshToken,
      userId: loaded.resolved?.user?.id,
      remember: loaded.resolved?.remember,
    },
    { accessToken: session.accessToken, refreshToken: session.refreshToken, userId: session.user.id, remember: true },
  );

  // The page's own reading of the stored session shapes it the same way.
  const shaped = await inPage("loadStoredPlatformSession");
  assert.equal(shaped.value.user.username, "Alice");
  assert.equal(shaped.value.user.avatarPreset, "avatar-01");

  // With the platform away at the next start, the stored account is shown offline and read-only, not asked to
  // bind an e-mail under a status that says the service is connected.
  await fake.close();
  await page.close();
  page = await startProgram(driver);
  const gate = () => page.execute(`const el = document.querySelector(".vl-gate"); return el ? [el.dataset.gate, el.textContent] : null;`);
  const [screen, text] = await waitFor("the gate after the restore", async () => {
    const shown = await gate();
    return shown && shown[0] !== "loading" ? shown : undefined;
  });
  assert.equal(screen, "offline");
  assert.match(text, /离线只读/);
  assert.doesNotMatch(text, /绑定安全邮箱|账号服务已连接/);
});
