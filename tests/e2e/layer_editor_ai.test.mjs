// The layer editor's AI features in the real window against the fake platform and the fake model services,
// whose image service answers at the size it is asked for and paints what it was asked to change in one flat
// colour: an erase inside a lasso blends that colour in only inside the region, crop-and-expand grows the
// canvas while the original pixels stay, and matting cuts the picture's objects into layers of their own.
// Screenshots of each step go to e2e-output.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { startFakePlatform } from "../fakes/platform/server.mjs";
import { fakeServicesBinary, startFakeModelServices } from "./fake_model_services.mjs";
import { waitFor } from "./page_ui.mjs";
import { pngPicture } from "./pictures.mjs";
import { programSession } from "./program_session.mjs";
import { platformAt, startDriver, workDir } from "./webdriver.mjs";

const skip = fakeServicesBinary ? false : "the fake model services are not built";
const USER_ID = "user-layers-ai";
const PASSWORD = "layer ai e2e password";
const KEY = "sk-e2e-layers-ai-0123456789abcdef";
const IMAGE_SERVICE = "e2e-layers-ai-image";
const MODEL = "gemini-3-pro-image-preview";
const IMAGE_RECORD = `image:${IMAGE_SERVICE}:${MODEL}`;
const dialogAnswer = join(workDir, "layers-ai-dialog-answer.json");
const picturePath = join(workDir, "桌面.png");

// A yellow table with a red and a blue box on it: flat colours a matting map can tell apart exactly.
const WIDTH = 320;
const HEIGHT = 240;
const TABLE = [230, 215, 70];
const RED_BOX = [200, 50, 40];
const BLUE_BOX = [30, 40, 230];
const inside = (x, y, [left, top, right, bottom]) => x >= left && x < right && y >= top && y < bottom;
const RED_AREA = [40, 60, 140, 180];
const BLUE_AREA = [180, 60, 280, 180];
const colourAt = (x, y) => (inside(x, y, RED_AREA) ? RED_BOX : inside(x, y, BLUE_AREA) ? BLUE_BOX : TABLE);
// The colour the fake paints where it was asked to change the picture.
const PAINTED = [0, 200, 80];

let platform;
let services;
let driver;
let page;
let ui;

const program = programSession(() => driver);
const { resolved, screenshot: saveScreenshot } = program;

// The user's own Gemini image service on the fake, its key in the keyring, its model in the editor's pools.
async function configureImageService() {
  const { settings } = await resolved("bootstrap_app");
  const features = ["image.process", "image.expand"];
  await resolved("save_settings", {
    expectedAccountId: USER_ID,
    settings: {
      ...settings,
      providerMode: "custom",
      imageApiServices: [
        ...settings.imageApiServices,
        { id: IMAGE_SERVICE, name: "E2E 图像服务", baseUrl: services.url + "/v1", protocol: "gemini-image", builtin: false, keyConfigured: false },
      ],
      activeImageApiServiceId: IMAGE_SERVICE,
      modelLibrary: [
        ...settings.modelLibrary,
        { id: IMAGE_RECORD, serviceKind: "image", serviceId: IMAGE_SERVICE, modelId: MODEL, name: MODEL, category: "image",
          capabilities: ["image-generation", "image-edit"], source: "manual", protocol: null, protocolExplicit: false, pointsCost: null },
      ],
      modelPools: [
        ...settings.modelPools.filter((entry) => !features.includes(entry.featureId)),
        ...features.map((featureId) => ({ featureId, modelIds: [IMAGE_RECORD], defaultModelId: IMAGE_RECORD })),
      ],
      outputDirectory: join(workDir, "layers-ai-works"),
    },
  });
  assert.equal(await resolved("store_service_secret", { serviceId: IMAGE_SERVICE, value: KEY, expectedAccountId: USER_ID }), true);
}

async function start() {
  ({ page, ui } = await program.start());
  await page.setWindowRect({ width: 1400, height: 900 });
}

before(async () => {
  if (skip) return;
  mkdirSync(workDir, { recursive: true });
  writeFileSync(picturePath, pngPicture(WIDTH, HEIGHT, colourAt));
  platform = await startFakePlatform({ users: [{ id: USER_ID, username: "lan", password: PASSWORD, email: "lan@example.com" }] });
  services = await startFakeModelServices(KEY);
  await services.steer({ imageProtocols: { picture: "as-asked" } });
  driver = await startDriver({ ...platformAt(platform), VELMORA_TEST_DIALOG_ANSWERS: dialogAnswer });
  await start();
  await program.signIn({ username: "lan", password: PASSWORD, userId: USER_ID });
  await ui.click("稍后在设置中配置");
  await ui.chooseOwnChannel();
  await configureImageService();
  // The page reads the services and pools it starts with.
  await page.close();
  await start();
  await waitFor("the restored session", async () => (await program.snapshot()).userId === USER_ID);
});

after(async () => {
  await page?.close().catch(() => undefined);
  await driver?.stop();
  await platform?.close();
  services?.stop();
});

// Where a pixel of the composition (width × height) shows in the window, from the stage's outline of it.
const windowPoint = (x, y, width, height) =>
  page.execute(
    `const [x, y, width, height] = arguments;
     const bounds = document.querySelector(".vl-layer-stage__bounds").getBoundingClientRect();
     return { x: Math.round(bounds.left + (bounds.width * x) / width), y: Math.round(bounds.top + (bounds.height * y) / height) };`,
    [x, y, width, height],
  );

// The colours the stage shows at composition pixels, or null while any of them is not drawn yet.
const shownColours = (points, width, height) =>
  page.execute(
    `const [points, width, height] = arguments;
     const canvas = document.querySelector(".vl-layer-stage__canvas");
     const box = canvas.getBoundingClientRect();
     const bounds = document.querySelector(".vl-layer-stage__bounds").getBoundingClientRect();
     const context = canvas.getContext("2d");
     const colours = points.map(([x, y]) => {
       const cx = Math.round((bounds.left + (bounds.width * (x + 0.5)) / width - box.left) * canvas.width / box.width);
       const cy = Math.round((bounds.top + (bounds.height * (y + 0.5)) / height - box.top) * canvas.height / box.height);
       const pixel = context.getImageData(cx, cy, 1, 1).data;
       return pixel[3] === 255 ? Array.from(pixel.slice(0, 3)) : null;
     });
     return colours.every(Boolean) ? colours : null;`,
    [points, width, height],
  );

// Colours read back from a scaled stage differ from the file's by rounding only.
function assertNear(actual, expected, what) {
  const off = actual.map((value, channel) => Math.abs(value - expected[channel]));
  assert.ok(Math.max(...off) <= 6, `${what}: shown ${JSON.stringify(actual)}, expected about ${JSON.stringify(expected)}`);
}

async function lasso(corners, width, height) {
  const points = [];
  for (const [x, y] of corners) points.push(await windowPoint(x, y, width, height));
  await ui.pointerDrag(points);
}

const layers = () =>
  page.execute(
    `return [...document.querySelectorAll(".vl-layer-item")].map((item) => ({
       name: item.querySelector(".vl-layer-item__name").textContent,
       visible: !!item.querySelector('[aria-label="隐藏图层"]'),
     }));`,
  );
const idle = () => page.execute(`return !document.querySelector(".vl-layer-progress");`);
const editorError = () => page.execute(`const el = document.querySelector(".vl-layer-editor [role=alert]"); return el ? el.textContent : null;`);

async function waitForLayers(what, count) {
  return waitFor(what, async () => {
    const error = await editorError();
    if (error) throw new Error(`${what}: the editor says ${error}`);
    const list = await layers();
    return list.length === count && (await idle()) ? list : null;
  }, 60000);
}

test("an erase, an expansion and a matting in the layer editor, each with the service's answer merged in", { skip }, async () => {
  await ui.click("无限画布");
  await ui.click("视频", ".vl-canvas__boards");
  await ui.click("图像", ".vl-canvas__picker");
  writeFileSync(dialogAnswer, JSON.stringify([picturePath]));
  await ui.click("添加素材", '[data-node-kind="media"]');
  await waitFor("the picture on the node", () => ui.exists('[data-node-kind="media"] .vl-board-node__thumbs img'));
  await ui.click("图层编辑", '[data-node-kind="media"]');
  await waitForLayers("the editor with its layer", 1);
  assert.deepEqual(await waitFor("the picture drawn", () => shownColours([[90, 120]], WIDTH, HEIGHT)), [RED_BOX]);
  await saveScreenshot("layer-editor-ai-open");

  // Erase: a lasso inside the red box; the answer's flat colour replaces the region and nothing beyond its
  // feathered edge (12 pixels for a picture this small).
  await ui.click("套索");
  await lasso([[64, 84], [112, 84], [112, 144], [64, 144], [64, 86]], WIDTH, HEIGHT);
  await ui.click("消除", ".vl-layer-ai");
  const erased = await waitForLayers("the erased copy", 2);
  assert.deepEqual(erased.map(({ name, visible }) => [name.endsWith("-AI消除.png"), visible]), [[true, true], [false, false]]);
  const afterErase = await waitFor("the erased picture drawn", () =>
    shownColours([[88, 114], [78, 100], [45, 65], [135, 175], [230, 120], [10, 10]], WIDTH, HEIGHT));
  const expectedAfterErase = [PAINTED, PAINTED, RED_BOX, RED_BOX, BLUE_BOX, TABLE];
  afterErase.forEach((colour, at) => assertNear(colour, expectedAfterErase[at], `after the erase, point ${at}`));
  const asked = (await services.requests()).filter((request) => request.target.endsWith(":generateContent"));
  assert.equal(asked.length, 1);
  const sent = JSON.parse(asked[0].body);
  assert.equal(sent.generationConfig.imageConfig.aspectRatio, "4:3");
  assert.equal(sent.contents[0].parts.filter((part) => part.inlineData).length, 2, "the source and the region mask");
  await saveScreenshot("layer-editor-ai-erased");

  // Crop and expand 80 pixels to the right: the canvas grows, the service fills the new strip, the picture that
  // was there stays outside the narrow band along its old edge.
  await ui.click("裁剪");
  await ui.fill("裁切宽", "400");
  await ui.check("扩图");
  await saveScreenshot("layer-editor-ai-crop-frame");
  await ui.click("生成扩图");
  const expanded = await waitForLayers("the expansion layer", 3);
  assert.deepEqual(expanded.map((layer) => layer.visible), [true, false, false]);
  assert.equal(await page.execute(`return document.querySelector(".vl-layer-stage__crop") === null;`), true);
  const afterExpand = await waitFor("the expanded picture drawn", () =>
    shownColours([[360, 120], [395, 5], [88, 114], [45, 65], [230, 120], [300, 10], [10, 230]], 400, HEIGHT));
  const expectedAfterExpand = [PAINTED, PAINTED, PAINTED, RED_BOX, BLUE_BOX, TABLE, TABLE];
  afterExpand.forEach((colour, at) => assertNear(colour, expectedAfterExpand[at], `after the expansion, point ${at}`));
  const bounds = await page.execute(`const box = document.querySelector(".vl-layer-stage__bounds"); return [box.getAttribute("width"), box.getAttribute("height")];`);
  assert.deepEqual(bounds, ["400", "240"]);
  await saveScreenshot("layer-editor-ai-expanded");

  // Matting of the original picture: a map layer (hidden) and one layer per box, the table being background.
  await page.execute(`const items = document.querySelectorAll(".vl-layer-item"); items[items.length - 1].querySelector(".vl-layer-item__name").click();`);
  await ui.click("自动抠图");
  const matted = await waitForLayers("the object layers", 6);
  assert.deepEqual(
    matted.map(({ name, visible }) => [name, visible]),
    [
      [expanded[0].name, true],
      [expanded[1].name, false],
      ["桌面-主体2-抠图", true],
      ["桌面-主体1-抠图", true],
      ["桌面-语义分区", false],
      [expanded[2].name, false],
    ],
  );
  // With the expansion hidden, the cut-outs show alone: each box where it was, nothing of the table.
  await page.execute(`document.querySelector(".vl-layer-item [aria-label='隐藏图层']").click();`);
  const cutOuts = await waitFor("the cut-outs drawn", async () => {
    const shown = await shownColours([[90, 120], [230, 120], [10, 10], [160, 120]], 400, HEIGHT);
    return shown && shown[2][0] === 255 ? shown : null;
  });
  [RED_BOX, BLUE_BOX, [255, 255, 255], [255, 255, 255]].forEach((expected, at) => assertNear(cutOuts[at], expected, `cut-outs, point ${at}`));
  await saveScreenshot("layer-editor-ai-matted");
});
