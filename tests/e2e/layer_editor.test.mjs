// The layer editor in the real window against the fake platform: an image added to a canvas node opens in the
// editor, its pixels are readable there (the media server lets the page read them), a lasso offers the AI
// actions, the composition is exported as PNG and JPEG through the save dialog, and "完成" puts the composed
// image back on the node. Reopened, the editor's tools work by hand: the hand pans the stage (also with Space
// held), a guide pulls a dragged layer onto it, two grouped layers move and hide together, the crop frame's
// handles resize it (snapping to the canvas, holding a chosen ratio), and a doodle drawn on its own layer comes
// out in the exported PNG. Screenshots of each step go to e2e-output.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { startFakePlatform } from "../fakes/platform/server.mjs";
import { pageStateSnapshot } from "./page_state_hooks.mjs";
import { waitFor } from "./page_ui.mjs";
import { pngPicture, pngPixels, pngSize } from "./pictures.mjs";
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

// Where a canvas point shows on the screen, through the stage's view box (which follows the hand's pan).
const screenOf = (cx, cy) =>
  page.execute(
    `const svg = document.querySelector('[data-testid="layer-stage"]');
     const view = svg.viewBox.baseVal;
     const box = svg.getBoundingClientRect();
     const [cx, cy] = arguments;
     return { x: Math.round(box.left + ((cx - view.x) * box.width) / view.width), y: Math.round(box.top + ((cy - view.y) * box.height) / view.height) };`,
    [cx, cy],
  );

// The colour the stage shows at a canvas point.
const stagePixel = (cx, cy) =>
  page.execute(
    `const canvas = document.querySelector(".vl-layer-stage__canvas");
     const view = document.querySelector('[data-testid="layer-stage"]').viewBox.baseVal;
     const scale = canvas.width / view.width;
     const [cx, cy] = arguments;
     return Array.from(canvas.getContext("2d").getImageData(Math.floor((cx - view.x) * scale), Math.floor((cy - view.y) * scale), 1, 1).data);`,
    [cx, cy],
  );

const stageRect = () => page.execute(`const r = document.querySelector(".vl-layer-stage__canvas").getBoundingClientRect(); return { x: r.left, y: r.top };`);

// The centre of the selected layer's outline, in canvas pixels.
const outlineCentre = () =>
  page.execute(
    `const outline = document.querySelector(".vl-layer-stage__selected");
     const match = outline && /translate\\(([-\\d.e]+) ([-\\d.e]+)\\)/.exec(outline.getAttribute("transform"));
     return match ? [Number(match[1]), Number(match[2])] : null;`,
  );

// A press, a few moves and a release between screen points, optionally with keys held throughout.
async function dragScreen(from, to, heldKeys = []) {
  const steps = [1, 2, 3, 4].map((i) => ({ x: Math.round(from.x + ((to.x - from.x) * i) / 4), y: Math.round(from.y + ((to.y - from.y) * i) / 4) }));
  if (heldKeys.length > 0) await page.performActions([{ type: "key", id: "keyboard", actions: heldKeys.map((value) => ({ type: "keyDown", value })) }]);
  await page.performActions([
    {
      type: "pointer",
      id: "mouse",
      parameters: { pointerType: "mouse" },
      actions: [
        { type: "pointerMove", duration: 0, origin: "viewport", x: from.x, y: from.y },
        { type: "pointerDown", button: 0 },
        ...steps.map((point) => ({ type: "pointerMove", duration: 30, origin: "viewport", ...point })),
        { type: "pointerUp", button: 0 },
      ],
    },
  ]);
  if (heldKeys.length > 0) await page.performActions([{ type: "key", id: "keyboard", actions: heldKeys.map((value) => ({ type: "keyUp", value })) }]);
}

const dragCanvas = async (from, to, heldKeys) => dragScreen(await screenOf(...from), await screenOf(...to), heldKeys);

// Clicks a layer's name in the list, with Ctrl held when asked.
async function clickLayer(name, { ctrl = false } = {}) {
  const at = await page.execute(
    `const button = [...document.querySelectorAll(".vl-layer-item__name")].find((el) => el.textContent.trim() === arguments[0]);
     const r = button.getBoundingClientRect();
     return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };`,
    [name],
  );
  const keys = ctrl ? ["\uE009"] : [];
  if (ctrl) await page.performActions([{ type: "key", id: "keyboard", actions: keys.map((value) => ({ type: "keyDown", value })) }]);
  await page.performActions([
    {
      type: "pointer",
      id: "mouse",
      parameters: { pointerType: "mouse" },
      actions: [{ type: "pointerMove", duration: 0, origin: "viewport", ...at }, { type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 }],
    },
  ]);
  if (ctrl) await page.performActions([{ type: "key", id: "keyboard", actions: keys.map((value) => ({ type: "keyUp", value })) }]);
}

const fieldValue = (label) => page.execute(`return Number(document.querySelector(\`[aria-label="\${arguments[0]}"]\`).value);`, [label]);
const layerNames = () => page.execute(`return [...document.querySelectorAll(".vl-layer-item__name")].map((el) => el.textContent.trim());`);
const near = (actual, expected, tolerance, what) => assert.ok(Math.abs(actual - expected) <= tolerance, `${what}: ${actual} is not within ${tolerance} of ${expected}`);
const WARM = [220, 120, 40, 255];
const COOL = [30, 90, 200, 255];
const BRUSH = [255, 59, 48, 255];

test("the editor's hand, guides, groups, crop handles and doodle layers work in the window", async () => {
  await ui.click("图层编辑", '[data-node-kind="media"]');
  await waitFor("the editor with its layer", async () => (await layerNames()).length === 1);
  const [pictureName] = await layerNames();
  await waitFor("the picture drawn", async () => (await stagePixel(80, 120))[3] === 255);
  await clickLayer(pictureName);
  assert.deepEqual(await outlineCentre(), [160, 120]);

  // The hand moves the picture on the screen, not the layer; Space held borrows it from the move tool.
  // H picks the hand, V the move tool again.
  await page.execute(`document.activeElement && document.activeElement.blur();`);
  await page.performActions([{ type: "key", id: "keyboard", actions: [{ type: "keyDown", value: "h" }, { type: "keyUp", value: "h" }] }]);
  await waitFor("the hand chosen", async () => (await page.execute(`return document.querySelector('[aria-label="抓手"]').getAttribute("aria-pressed");`)) === "true");
  const before = await stageRect();
  // Grabbed in the empty stage beside the picture.
  const { gap, ...beside } = await page.execute(
    `const stage = document.querySelector(".vl-layer-stage").getBoundingClientRect();
     const frame = document.querySelector(".vl-layer-stage__frame").getBoundingClientRect();
     const above = frame.top - stage.top;
     const left = frame.left - stage.left;
     return above > left
       ? { gap: above, x: Math.round(stage.left + stage.width / 2), y: Math.round(stage.top + above / 2) }
       : { gap: left, x: Math.round(stage.left + left / 2), y: Math.round(stage.top + stage.height / 2) };`,
  );
  assert.ok(gap > 8, "the stage has room beside the picture");
  await dragScreen(beside, { x: beside.x + 120, y: beside.y + 60 });
  const panned = await stageRect();
  near(panned.x - before.x, 120, 1, "panned sideways");
  near(panned.y - before.y, 60, 1, "panned down");
  await page.performActions([{ type: "key", id: "keyboard", actions: [{ type: "keyDown", value: "v" }, { type: "keyUp", value: "v" }] }]);
  await dragScreen({ x: panned.x + 200, y: panned.y + 200 }, { x: panned.x + 140, y: panned.y + 170 }, ["\uE00D"]);
  const pannedAgain = await stageRect();
  near(pannedAgain.x - panned.x, -60, 1, "panned back with Space");
  near(pannedAgain.y - panned.y, -30, 1, "panned up with Space");
  assert.deepEqual(await outlineCentre(), [160, 120]);
  assert.equal(await page.execute(`return document.querySelector('[aria-label="移动"]').getAttribute("aria-pressed");`), "true");
  await saveScreenshot("layer-editor-hand-pan");

  // A vertical guide, dragged to x = 250, pulls the layer's centre (where its colours meet) onto it.
  await ui.click("添加垂直参考线");
  await waitFor("the guide", () => ui.exists(".vl-layer-stage__guide--vertical"));
  assert.equal(await fieldValue("垂直参考线位置"), 160);
  await dragCanvas([160, 40], [250, 40]);
  await waitFor("the guide moved", async () => Math.abs((await fieldValue("垂直参考线位置")) - 250) <= 1);
  // Typed into its field, the position takes effect with Enter; past the canvas it stops at the edge.
  const guideLineAt = () => page.execute(`return Number(document.querySelector(".vl-layer-stage__guide-line").getAttribute("x1"));`);
  for (const [typed, placed] of [["9999", 320], ["250", 250]]) {
    await page.execute(`const field = document.querySelector('[aria-label="垂直参考线位置"]'); field.focus(); field.select();`);
    await page.performActions([{ type: "key", id: "keyboard", actions: [...typed, "\uE007"].flatMap((value) => [{ type: "keyDown", value }, { type: "keyUp", value }]) }]);
    await waitFor(`the guide placed at ${placed}`, async () => (await guideLineAt()) === placed && (await fieldValue("垂直参考线位置")) === placed);
  }
  await dragCanvas([100, 180], [188, 180]);
  await waitFor("the layer snapped onto the guide", async () => (await outlineCentre())?.[0] === 250);
  assert.deepEqual(await outlineCentre(), [250, 120]);
  await waitFor("the colours meeting on the guide", async () => {
    const [left, right] = [await stagePixel(248, 120), await stagePixel(252, 120)];
    return JSON.stringify([left, right]) === JSON.stringify([WARM, COOL]);
  });
  await saveScreenshot("layer-editor-guide-snap");
  await ui.check("显示参考线");
  await waitFor("the guides hidden", async () => !(await ui.exists(".vl-layer-stage__guide")));

  // Two grouped layers move together and hide together; grouping adds no layer.
  await ui.click("添加渐变");
  await waitFor("the gradient layer", async () => (await layerNames()).length === 2);
  await clickLayer(pictureName);
  await clickLayer("渐变", { ctrl: true });
  await ui.click("编组", ".vl-layer-panel");
  await waitFor("the group in the list", async () => (await page.execute(`return document.querySelectorAll(".vl-layer-item--member").length;`)) === 2);
  assert.equal(await page.execute(`return document.querySelector(".vl-layer-panel__title small").textContent;`), "2/24");
  const gradientBefore = await (async () => {
    await clickLayer("渐变");
    return outlineCentre();
  })();
  await clickLayer(pictureName);
  await dragCanvas([200, 100], [170, 130]);
  const pictureAfter = await waitFor("the picture moved", async () => {
    const centre = await outlineCentre();
    return centre && centre[0] !== 250 ? centre : null;
  });
  near(pictureAfter[0], 220, 1, "the picture's x");
  near(pictureAfter[1], 150, 1, "the picture's y");
  await clickLayer("渐变");
  const gradientAfter = await outlineCentre();
  near(gradientAfter[0] - gradientBefore[0], pictureAfter[0] - 250, 1e-6, "the gradient moved sideways with the picture");
  near(gradientAfter[1] - gradientBefore[1], pictureAfter[1] - 120, 1e-6, "the gradient moved down with the picture");
  await saveScreenshot("layer-editor-group-moved");
  await ui.click("隐藏编组");
  await waitFor("both members hidden", async () => (await page.execute(`return document.querySelectorAll('.vl-layer-item [aria-label="显示图层"]').length;`)) === 2);
  await ui.click("显示编组");
  await waitFor("both members shown", async () => (await page.execute(`return document.querySelectorAll('.vl-layer-item [aria-label="隐藏图层"]').length;`)) === 2);

  // The crop frame's east handle drags out past the canvas, snaps back onto its edge, and a chosen ratio holds.
  await ui.click("裁剪");
  await waitFor("the crop handles", () => ui.exists(".vl-layer-stage__crop-handle--e"));
  await dragCanvas([320, 120], [400, 120]);
  await waitFor("the wider frame", async () => Math.abs((await fieldValue("裁切宽")) - 400) <= 1);
  const frameRight = await fieldValue("裁切宽");
  await dragCanvas([frameRight, 120], [322, 120]);
  await waitFor("the frame snapped to the canvas edge", async () => (await fieldValue("裁切宽")) === 320);
  await ui.click("1:1", ".vl-layer-crop");
  await waitFor("the square frame", async () => (await fieldValue("裁切宽")) === 240);
  assert.deepEqual([await fieldValue("裁切左"), await fieldValue("裁切上"), await fieldValue("裁切高")], [40, 0, 240]);
  await dragCanvas([280, 240], [250, 200]);
  await waitFor("the smaller square", async () => (await fieldValue("裁切宽")) < 240);
  assert.equal(await fieldValue("裁切高"), await fieldValue("裁切宽"));
  assert.deepEqual([await fieldValue("裁切左"), await fieldValue("裁切上")], [40, 0]);
  await saveScreenshot("layer-editor-crop-handles");
  await ui.click("自由裁剪", ".vl-layer-crop");
  await waitFor("the whole canvas framed", async () => (await fieldValue("裁切宽")) === 320);
  await dragCanvas([320, 120], [400, 120]);
  await waitFor("the wider frame again", async () => (await fieldValue("裁切宽")) > 390);
  await ui.fill("裁切宽", "400");
  await ui.click("完成", ".vl-layer-crop");
  await waitFor("the wider canvas", async () => (await page.execute(`return document.querySelector(".vl-layer-stage__bounds").getAttribute("width");`)) === "400");

  // A doodle layer takes the brush strokes on its own: hiding it takes the stroke away, the export keeps it.
  await ui.click("新建涂鸦图层");
  await waitFor("the doodle layer", async () => (await layerNames()).length === 3);
  assert.equal(await ui.exists(".vl-layer-item--selected .vl-layer-badge"), true);
  assert.equal(await page.execute(`return document.querySelector('[aria-label="画笔"]').getAttribute("aria-pressed");`), "true");
  await dragCanvas([30, 220], [370, 220]);
  await waitFor("the doodle action", () => ui.exists(".vl-layer-ai"));
  await waitFor("the stroke drawn", async () => JSON.stringify(await stagePixel(200, 220)) === JSON.stringify(BRUSH));
  await saveScreenshot("layer-editor-doodle");
  await ui.click("隐藏图层", ".vl-layer-item--selected");
  await waitFor("the stroke gone with its layer", async () => JSON.stringify(await stagePixel(200, 220)) !== JSON.stringify(BRUSH));
  await ui.click("显示图层", ".vl-layer-item--selected");

  const png = await exportAs("png", "涂鸦导出.png");
  const exported = pngPixels(png.bytes);
  assert.deepEqual([exported.width, exported.height], [400, 240]);
  assert.deepEqual(exported.at(200, 220), BRUSH);
  assert.deepEqual(exported.at(390, 100), [0, 0, 0, 0]);
});

test("an edited picture opens with its layers again, also after a restart", async () => {
  // The editor of the test before holds three layers; finishing puts the picture on the node with them.
  assert.equal((await layerNames()).length, 3);
  await ui.click("完成", ".vl-layer-bar");
  await waitFor("the canvas again", () => ui.exists(".vl-canvas"));
  await waitFor("the composed picture on the node", () =>
    page.execute(`const img = document.querySelector('[data-node-kind="media"] .vl-board-node__thumbs img'); return Boolean(img && img.alt.startsWith("图层编辑-"));`),
  );
  await ui.click("图层编辑", '[data-node-kind="media"]');
  await waitFor("the layers back", async () => (await layerNames()).length === 3);
  await ui.click("完成", ".vl-layer-bar");
  await waitFor("the canvas again", () => ui.exists(".vl-canvas"));

  // Leaving the canvas saves the project; the program starts again.
  const layered = (project) => project.nodes.some((node) => node.layerComposition?.composition?.layers?.length === 3);
  ({ page, ui } = await program.restartIntoCanvas({ userId: USER_ID, saved: (projects) => projects.some(layered) }));
  await ui.click("图层编辑", '[data-node-kind="media"]');
  await waitFor("the layers back after the restart", async () => (await layerNames()).length === 3);
  await program.screenshotBothThemes("layer-editor-reopened");
});

test("a long layer name ends in an ellipsis and the crop sides are plain fields", async () => {
  await ui.click("添加文字");
  await ui.fill("文字内容", "海边灯塔在傍晚的金色光线里慢慢亮起来");
  await ui.click("添加", '[role=dialog][aria-label="添加文字"]');
  await waitFor("the text layer", async () => (await layerNames()).length === 4);
  const name = await page.execute(
    `const label = [...document.querySelectorAll(".vl-layer-item__label")].find((el) => el.textContent.startsWith("文字-"));
     const style = getComputedStyle(label);
     return { text: label.textContent, title: label.parentElement.title, overflow: style.textOverflow,
              cut: label.scrollWidth > label.clientWidth, inside: label.getBoundingClientRect().right <= label.parentElement.getBoundingClientRect().right + 0.5 };`,
  );
  assert.deepEqual(name, { text: "文字-海边灯塔在傍晚的金色光线", title: "文字-海边灯塔在傍晚的金色光线", overflow: "ellipsis", cut: true, inside: true });

  await ui.click("裁剪");
  await waitFor("the crop fields", () => ui.exists('[aria-label="裁切宽"]'));
  const sides = await page.execute(
    `return ["裁切左", "裁切上", "裁切宽", "裁切高"].map((label) => {
       const field = document.querySelector(\`[aria-label="\${label}"]\`);
       const box = field.getBoundingClientRect();
       return { appearance: getComputedStyle(field).appearance, roomy: box.width >= 80 && box.height >= 26 };
     });`,
  );
  assert.deepEqual(sides, Array(4).fill({ appearance: "textfield", roomy: true }));
  await program.screenshotBothThemes("layer-editor-long-name-crop");
});
