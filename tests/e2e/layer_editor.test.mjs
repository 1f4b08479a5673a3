// The layer editor in the real window against the fake platform: an image added to a canvas node opens in the
// editor, its pixels are readable there (the media server lets the page read them), a lasso offers the AI
// actions, the composition is exported as PNG and JPEG through the save dialog, and "完成" puts the composed
// image back on the node. Screenshots of each step go to e2e-output.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { startFakePlatform } from "../fakes/platform/server.mjs";
import { pageStateSnapshot } from "./page_state_hooks.mjs";
import { waitFor } from "./page_ui.mjs";
import { pngPicture, pngSize } from "./pictures.mjs";
import { platformAt, startDriver, workDir } from "./webdriver.mjs";
import { programSession } from "./program_session.mjs";

const USER_ID = "user-layers";
const PASSWORD = "layer editor e2e password";
const dialogAnswer = join(workDir, "layer-dialog-answer.json");
const picturePath = join(workDir, "海边.png");
// Left half warm, right half cool, so a pixel read back shows where it came from.
const colourAt = (x) => (x < 160 ? [220, 120, 40] : [30, 90, 200]);

let platform;
let driver;
let page;
let ui;

const program = programSession(() => driver);
const { screenshot: saveScreenshot } = program;

before(async () => {
  mkdirSync(workDir, { recursive: true });
  writeFileSync(picturePath, pngPicture(320, 240, colourAt));
  platform = await startFakePlatform({ users: [{ id: USER_ID, username: "yun", password: PASSWORD, email: "yun@example.com" }] });
  driver = await startDriver({ ...platformAt(platform), VELMORA_TEST_DIALOG_ANSWERS: dialogAnswer });
  ({ page, ui } = await program.start());
  await page.setWindowRect({ width: 1400, height: 900 });
  await program.signIn({ username: "yun", password: PASSWORD, userId: USER_ID });
  await ui.click("稍后在设置中配置");
});

after(async () => {
  await page?.close().catch(() => undefined);
  await driver?.stop();
  await platform?.close();
});

const stagePoint = (fx, fy) =>
  page.execute(
    `const box = document.querySelector(".vl-layer-stage__canvas").getBoundingClientRect();
     const [fx, fy] = arguments;
     return { x: Math.round(box.left + box.width * fx), y: Math.round(box.top + box.height * fy) };`,
    [fx, fy],
  );

// A pointer path over the picture area, as fractions of the shown area.
async function pointerPath(fractions) {
  const points = [];
  for (const [fx, fy] of fractions) points.push(await stagePoint(fx, fy));
  const [first, ...rest] = points;
  await page.performActions([
    {
      type: "pointer",
      id: "mouse",
      parameters: { pointerType: "mouse" },
      actions: [
        { type: "pointerMove", duration: 0, origin: "viewport", x: first.x, y: first.y },
        { type: "pointerDown", button: 0 },
        ...rest.map((point) => ({ type: "pointerMove", duration: 30, origin: "viewport", ...point })),
        { type: "pointerUp", button: 0 },
      ],
    },
  ]);
}

async function exportAs(format, fileName) {
  const target = join(workDir, fileName);
  writeFileSync(dialogAnswer, JSON.stringify(target));
  await ui.fill("导出格式", format);
  await ui.click("保存", ".vl-layer-bar");
  await waitFor(`the exported ${fileName}`, () => existsSync(target));
  const request = JSON.parse(readFileSync(dialogAnswer + ".request", "utf8"));
  return { bytes: readFileSync(target), request };
}

test("an image from the canvas opens in the layer editor, exports and goes back onto its node", async () => {
  await ui.click("无限画布");
  await ui.click("视频", ".vl-canvas__boards");
  await ui.click("图像", ".vl-canvas__picker");
  writeFileSync(dialogAnswer, JSON.stringify([picturePath]));
  await ui.click("添加素材", '[data-node-kind="media"]');
  await waitFor("the picture on the node", () => ui.exists('[data-node-kind="media"] .vl-board-node__thumbs img'));
  await ui.click("图层编辑", '[data-node-kind="media"]');

  await waitFor("the editor with its layer", () => page.execute(`return document.querySelectorAll(".vl-layer-item").length === 1;`));
  // The picture's pixels reach the page readable: the stage shows them and a canvas read does not throw.
  const sampled = await waitFor("the picture drawn", () =>
    page.execute(
      `const canvas = document.querySelector(".vl-layer-stage__canvas");
       const context = canvas.getContext("2d");
       const left = context.getImageData(Math.round(canvas.width * 0.35), Math.round(canvas.height / 2), 1, 1).data;
       const right = context.getImageData(Math.round(canvas.width * 0.65), Math.round(canvas.height / 2), 1, 1).data;
       return left[3] === 255 ? [Array.from(left.slice(0, 3)), Array.from(right.slice(0, 3))] : null;`,
    ),
  );
  assert.deepEqual(sampled, [[220, 120, 40], [30, 90, 200]]);
  await saveScreenshot("layer-editor-open");

  await ui.click("套索");
  await pointerPath([[0.3, 0.3], [0.5, 0.3], [0.5, 0.6], [0.3, 0.6], [0.3, 0.32]]);
  await waitFor("the AI actions", () => ui.exists('.vl-layer-ai button'));
  assert.equal(await ui.exists(".vl-layer-stage__lasso"), true);
  await saveScreenshot("layer-editor-lasso");

  const png = await exportAs("png", "导出.png");
  assert.equal(png.bytes.subarray(1, 4).toString("latin1"), "PNG");
  assert.deepEqual(pngSize(png.bytes), { width: 320, height: 240 });
  assert.equal(png.request.title, "保存图层编辑图片");
  assert.equal(png.request.defaultPath, "Velmora-图层编辑.png");
  await waitFor("the saved notice", async () => (await pageStateSnapshot(page)).toasts.some((toast) => toast.title === "图片已保存"));

  const jpeg = await exportAs("jpeg", "导出.jpg");
  assert.deepEqual([...jpeg.bytes.subarray(0, 3)], [0xff, 0xd8, 0xff]);
  assert.equal(jpeg.request.defaultPath, "Velmora-图层编辑.jpg");
  await saveScreenshot("layer-editor-exported");

  await ui.click("完成", ".vl-layer-bar");
  await waitFor("the canvas again", () => ui.exists(".vl-canvas"));
  const toast = await waitFor("the completion notice", async () => (await pageStateSnapshot(page)).toasts.find((entry) => entry.title === "已完成图层编辑"));
  assert.equal(toast.message, "编辑后的图片已加载回画布。");
  const shown = await waitFor("the composed picture on the node", () =>
    page.execute(`const img = document.querySelector('[data-node-kind="media"] .vl-board-node__thumbs img'); return img && img.alt.startsWith("图层编辑-") ? img.alt : null;`),
  );
  assert.match(shown, /^图层编辑-\d+\.png$/);
  // The composed file is one the window may show: the node's picture loads at the composition's size.
  const loaded = await waitFor("the composed picture loaded", () =>
    page.execute(`const img = document.querySelector('[data-node-kind="media"] .vl-board-node__thumbs img'); return img.complete && img.naturalWidth > 0 ? [img.naturalWidth, img.naturalHeight] : null;`),
  );
  assert.deepEqual(loaded, [320, 240]);
  assert.equal(await page.execute(`return localStorage.getItem("vl-layer-editor-target");`), null);
  await saveScreenshot("layer-editor-back-on-canvas");
});
