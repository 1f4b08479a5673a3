// Reference image processing in the real window: the page's bridge asks the program to extend a reference
// image outward on a larger canvas through a Seedance image service on the fake model services. The program
// lays the image out on a grey canvas, uploads the layout and the image, runs the task and hands back a new
// reference whose edit history starts afresh; an edit of that image then carries it in its history.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { deflateSync } from "node:zlib";
import { fakeServicesBinary, startFakeModelServices } from "./fake_model_services.mjs";
import { startFakePlatform } from "../fakes/platform/server.mjs";
import { saveSettingsAfterSignIn } from "./page_ui.mjs";
import { platformAt, startDriver, workDir } from "./webdriver.mjs";
import { programSession } from "./program_session.mjs";

const skip = fakeServicesBinary ? false : "the fake model services are not built";

const USER_ID = "user-mei";
const PASSWORD = "processing e2e password";
const KEY = "sk-e2e-processing-0123456789abcdef";
const SERVICE_ID = "e2e-processing";
const outputFolder = join(workDir, "processed");

let platform;
let services;
let driver;
let page;

const program = programSession(() => driver);
const { resolved } = program;

// A PNG of one opaque colour, as small as the format allows (no filter, one IDAT).
function solidPng(width, height, [r, g, b]) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, "latin1"), data]);
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const check = Buffer.alloc(4);
    check.writeUInt32BE(crc(body));
    return Buffer.concat([length, body, check]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const row = Buffer.concat([Buffer.from([0]), Buffer.from(Array.from({ length: width }, () => [r, g, b]).flat())]);
  const pixels = deflateSync(Buffer.concat(Array.from({ length: height }, () => row)));
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk("IHDR", header), chunk("IDAT", pixels),
                        chunk("IEND", Buffer.alloc(0))]);
}

before(async () => {
  if (skip) return;
  platform = await startFakePlatform({ users: [{ id: USER_ID, username: "mei", password: PASSWORD, email: "mei@example.com" }] });
  services = await startFakeModelServices(KEY);
  driver = await startDriver(platformAt(platform));
  ({ page } = await program.start());
  await program.signIn({ username: "mei", password: PASSWORD, userId: USER_ID });
});

after(async () => {
  await page?.close().catch(() => undefined);
  await driver?.stop();
  await platform?.close();
  services?.stop();
});

test("the page's bridge extends a reference image and edits the result, each time a new reference", { skip }, async () => {
  const service = { id: SERVICE_ID, name: "E2E 图片处理", baseUrl: services.url + "/v1", protocol: "seedance-image",
                    builtin: false, keyConfigured: false };
  await saveSettingsAfterSignIn(page, USER_ID, (settings) => ({
    ...settings, providerMode: "custom", imageApiServices: [...settings.imageApiServices, service],
    activeImageApiServiceId: SERVICE_ID, outputDirectory: outputFolder, imageAiModel: "seedream-4" }));
  await resolved("store_service_secret", { serviceId: SERVICE_ID, value: KEY, expectedAccountId: USER_ID });
  await services.steer({ seedanceImages: { pollsBeforeDone: 0 } });

  const folder = join(workDir, "references");
  mkdirSync(folder, { recursive: true });
  const png = solidPng(40, 30, [200, 80, 40]);
  const path = join(folder, "橘猫.png");
  writeFileSync(path, png);
  const reference = { id: "ref-cat", name: "橘猫.png", path, kind: "image", size: png.length, alias: "橘猫",
                      role: "reference", editHistory: [], previewRequired: false };

  const expanded = await resolved("process_reference_image", {
    reference, prompt: "向四周延展成完整的客厅", size: "auto", resolution: "1k",
    expansion: { canvasWidth: 80, canvasHeight: 60, imageX: 20, imageY: 15 },
  });
  assert.equal(expanded.kind, "image");
  assert.ok(expanded.path.startsWith(join(outputFolder, "AI 图片处理", "橘猫-AI扩图-")), expanded.path);
  assert.ok(existsSync(expanded.path));
  assert.deepEqual([expanded.alias, expanded.role, expanded.editHistory], ["橘猫", "reference", []]);

  // The layout went up first, then the image itself, and the task asked with the layout's prompt.
  const requests = await services.requests();
  const uploads = requests.filter((request) => request.target === "/v1/files/upload");
  assert.equal(uploads.length, 2);
  const submit = requests.find((request) => request.method === "POST" && request.target === "/v1/image/generations");
  const body = JSON.parse(submit.body);
  assert.equal(body.images.length, 2);
  assert.ok(body.prompt.includes("目标画布 80×60 像素；原图矩形左上角 (20,15)，大小 40×30。"), body.prompt);

  // Editing the extended image keeps it in the new image's history.
  const edited = await resolved("process_reference_image", {
    reference: expanded, prompt: "把沙发换成蓝色的布艺沙发", size: "auto", resolution: "1k",
  });
  assert.ok(edited.name.startsWith("橘猫-AI扩图-"), edited.name);  // the stem of the image it was made from
  assert.deepEqual(edited.editHistory.map((snapshot) => [snapshot.id, snapshot.path, snapshot.kind]),
                   [[expanded.id, expanded.path, "image"]]);

  const works = await resolved("list_image_works");
  assert.deepEqual(works.map((work) => work.source).sort(), ["edit", "expansion"]);
});
