// A service key stored through the page's bridge lands in the real keyring and nowhere else: the page learns
// only that the service has a key, and no file the program or its web view writes holds the key.
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { filesHolding, serviceKeyInKeyring } from "./key_checks.mjs";
import { startDriver } from "./webdriver.mjs";
import { programSession } from "./program_session.mjs";

const account = "u-e2e";
const serviceId = "e2e-text";
const key = "sk-e2e-" + randomBytes(12).toString("hex");
const session = {
  apiBaseUrl: "https://platform.example",
  accessToken: "access-e2e",
  refreshToken: "refresh-e2e",
  expiresAt: "2099-01-01T00:00:00Z",
  user: {
    id: account,
    username: "e2e",
    email: null,
    displayName: "E2E",
    status: "active",
    lockReason: null,
    forcePasswordChange: false,
    points: 0,
    createdAt: "2025-01-01",
  },
  remember: true,
};

let driver;
let page;

const program = programSession(() => driver);
const { resolved } = program;

before(async () => {
  driver = await startDriver();
  ({ page } = await program.start({ until: "opened" }));
});

after(async () => {
  await page?.close().catch(() => undefined);
  await driver?.stop();
});

test("a key stored for a saved service is reported configured and lives only in the keyring", async () => {
  assert.equal(await resolved("save_platform_session", { session, remember: true }), null);
  const { settings } = await resolved("bootstrap_app", {});
  settings.promptApiServices.push({
    id: serviceId,
    name: "E2E",
    baseUrl: "https://text.e2e.example/v1",
    protocol: "openai-chat",
    builtin: false,
    keyConfigured: false,
  });
  const saved = await resolved("save_settings", { settings, expectedAccountId: account });
  assert.equal(saved.promptApiServices.at(-1).keyConfigured, false);

  assert.equal(
    await resolved("store_service_secret", { serviceId, value: `  ${key}  `, expectedAccountId: account }),
    true,
  );

  assert.deepEqual(
    await resolved("service_secret_statuses", { serviceIds: [serviceId, ` ${serviceId}`, "unsaved"], expectedAccountId: account }),
    [serviceId],
  );
  const bundle = await resolved("bootstrap_app", {});
  const profile = bundle.settings.promptApiServices.find((service) => service.id === serviceId);
  assert.equal(profile.keyConfigured, true);
  assert.equal(bundle.settings.openAiKeyConfigured, true);
  assert.ok(!JSON.stringify(bundle).includes(key), "the start-up bundle carries the key");

  assert.equal(serviceKeyInKeyring(account, serviceId), key);

  await page.close();
  page = undefined;
  assert.ok(existsSync(join(process.env.XDG_DATA_HOME, "ai.velmora.desktop", "velmora.db")), "no local database");
  assert.notDeepEqual(filesHolding(serviceId), [], "the search does not reach the saved settings");
  assert.deepEqual(filesHolding(key), []);
});
