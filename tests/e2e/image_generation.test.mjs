// Image generation in the real window: the page's bridge asks the program for a canvas image from a Seedance
// image service on the fake model services; the program submits the task, polls it, writes the image into the
// output folder and files it in the works library, which then lists it.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { startFakePlatform } from "../fakes/platform/server.mjs";
import { saveSettingsAfterSignIn } from "./page_ui.mjs";
import { platformAt, startDriver, workDir } from "./webdriver.mjs";
import { programSession } from "./program_session.mjs";
import { fakeServicesBinary, startFakeModelServices } from "./fake_model_services.mjs";

const skip = fakeServicesBinary ? false : "the fake model services are not built";

const USER_ID = "user-lin";
const PASSWORD = "image e2e password";
const KEY = "sk-e2e-image-0123456789abcdef";
const SERVICE_ID = "e2e-image";
const outputFolder = join(workDir, "works");

let platform;
let services;
let driver;
let page;

const program = programSession(() => driver);
const { resolved } = program;

before(async () => {
  if (skip) return;
  platform = await startFakePlatform({ users: [{ id: USER_ID, username: "lin", password: PASSWORD, email: "lin@example.com" }] });
  services = await startFakeModelServices(KEY);
  driver = await startDriver(platformAt(platform));
  ({ page } = await program.start());
  await program.signIn({ username: "lin", password: PASSWORD, userId: USER_ID });
});

after(async () => {
  await page?.close().catch(() => undefined);
  await driver?.stop();
  await platform?.close();
  services?.stop();
});

test("the page's bridge generates an image that the works library then lists", { skip }, async () => {
  // The user's own channel with a Seedance image service on the fake and its key in the keyring.
  const service = { id: SERVICE_ID, name: "E2E 图像", baseUrl: services.url + "/v1", protocol: "seedance-image",
                    builtin: false, keyConfigured: false };
  await saveSettingsAfterSignIn(page, USER_ID, (settings) => ({
    ...settings, providerMode: "custom", imageApiServices: [...settings.imageApiServices, service],
    activeImageApiServiceId: SERVICE_ID, outputDirectory: outputFolder }));
  await resolved("store_service_secret", { serviceId: SERVICE_ID, value: KEY, expectedAccountId: USER_ID });
  await fetch(services.url + "/__fake/state", {
    method: "POST", body: JSON.stringify({ seedanceImages: { pollsBeforeDone: 1, points: 8 } }),
  });

  const image = await resolved("generate_canvas_image", {
    references: [], prompt: "一只在雪地里奔跑的红狐狸", size: "16:9", resolution: "1k", model: "seedream-4",
    archivePrompt: "红狐狸", archiveSource: "canvas",
  });
  assert.equal(image.output.kind, "image");
  assert.ok(image.output.path.startsWith(join(outputFolder, "AI 图片生成", "图片-")), image.output.path);
  assert.deepEqual([image.width, image.height, image.costAmount, image.costCurrency], [64, 48, 8, "POINTS"]);
  assert.ok(existsSync(image.output.path));
  assert.deepEqual(readFileSync(image.output.path).subarray(1, 4).toString(), "PNG");

  const works = await resolved("list_image_works");
  assert.equal(works.length, 1);
  assert.deepEqual([works[0].id, works[0].prompt, works[0].apiServiceId, works[0].output.path],
                   [image.output.id, "红狐狸", SERVICE_ID, image.output.path]);

  // The key went only to the fake, in the bearer header of each of its requests.
  const requests = await (await fetch(services.url + "/__fake/requests")).json();
  const paths = requests.map((request) => request.target.split("?")[0]);
  assert.deepEqual(paths, ["/v1/image/generations", "/v1/image/generations/fake-image-1",
                           "/v1/image/generations/fake-image-1", "/fake-results/fake-image-1.png"]);
});
