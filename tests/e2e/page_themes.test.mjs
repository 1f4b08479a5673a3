// Every page of the workspace in the light and the dark theme, as the demo account meets it after `scripts/run`:
// each view is photographed in both themes into e2e-output (<view>-light.png, <view>-dark.png), the canvas's
// nodes, zoom bar and project menu keep their text readable on their own background, and every select is the
// page's own field. The layer editor's "添加文字" asks in the page's own dialog.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { startDemo } from "../fakes/demo.mjs";
import { canvasUi } from "./canvas_ui.mjs";
import { fakeServicesBinary } from "./fake_model_services.mjs";
import { pngPicture } from "./pictures.mjs";
import { waitFor } from "./page_ui.mjs";
import { platformAt, startDriver, workDir } from "./webdriver.mjs";
import { programSession } from "./program_session.mjs";

const skip = fakeServicesBinary ? false : "the fake model services are not built";
const USER_ID = "user-themes";
const dialogAnswers = join(workDir, "themes-dialog-answer.json");
const picturePath = join(workDir, "主题.png");

let demo;
let driver;
let page;
let ui;
let board;

const program = programSession(() => driver);

before(async () => {
  if (skip) return;
  mkdirSync(workDir, { recursive: true });
  writeFileSync(picturePath, pngPicture(320, 240, (x) => (x < 160 ? [220, 120, 40] : [30, 90, 200])));
  demo = await startDemo({
    servicesBinary: fakeServicesBinary,
    users: [{ id: USER_ID, username: "theme", password: "theme-password", points: 1000 }],
  });
  driver = await startDriver({ ...platformAt(demo.platform), VELMORA_TEST_DIALOG_ANSWERS: dialogAnswers });
  ({ page, ui } = await program.start());
  await page.setWindowRect({ width: 1400, height: 900 });
  board = canvasUi(page);
  await program.signIn({ username: "theme", password: "theme-password", userId: USER_ID });
  await ui.click("本次稍后绑定");
  await ui.click("稍后在设置中配置");
});

after(async () => {
  await page?.close().catch(() => undefined);
  await driver?.stop();
  await demo?.close();
});

const theme = () => page.execute(`return document.documentElement.dataset.theme || "light";`);

async function useTheme(wanted) {
  if ((await theme()) !== wanted) await ui.click(wanted === "dark" ? "切换到深色界面" : "切换到浅色界面");
  await waitFor(`the ${wanted} theme`, async () => (await theme()) === wanted);
}

// For every element under `selectors`: its text colour against the first opaque background behind it, as the
// WCAG contrast ratio; and every select of the page that is not the page's own field.
const looks = (selectors) =>
  page.execute(
    `const parse = (text) => {
       const [r, g, b, a = 1] = text.match(/[\\d.]+/g).map(Number);
       return { r, g, b, a };
     };
     const luminance = ({ r, g, b }) => {
       const channel = (v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; };
       return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
     };
     const backgroundOf = (el) => {
       for (let at = el; at; at = at.parentElement) {
         const colour = parse(getComputedStyle(at).backgroundColor);
         if (colour.a > 0.5) return colour;
       }
       return parse(getComputedStyle(document.body).backgroundColor);
     };
     const contrast = (el) => {
       const [a, b] = [luminance(parse(getComputedStyle(el).color)), luminance(backgroundOf(el))].sort((x, y) => y - x);
       return (a + 0.05) / (b + 0.05);
     };
     const poor = [];
     for (const selector of arguments[0]) {
       for (const el of document.querySelectorAll(selector)) {
         const ratio = contrast(el);
         if (ratio < 3) poor.push(selector + " " + (el.textContent || el.getAttribute("aria-label") || "").trim().slice(0, 20) + " " + ratio.toFixed(2));
       }
     }
     const foreignSelects = [...document.querySelectorAll("select")]
       .filter((el) => !el.classList.contains("vl-select"))
       .map((el) => el.getAttribute("aria-label") || el.outerHTML.slice(0, 60));
     return { poor, foreignSelects };`,
    [selectors],
  );

// Photographs what the window shows in both themes and judges it in each; the window is left light.
async function judgeBothThemes(name, selectors = []) {
  const found = {};
  for (const wanted of ["light", "dark"]) {
    await useTheme(wanted);
    await program.screenshot(`${name}-${wanted}`);
    found[wanted] = await looks(selectors);
  }
  await useTheme("light");
  for (const [wanted, { poor, foreignSelects }] of Object.entries(found)) {
    assert.deepEqual(poor, [], `${name} in the ${wanted} theme: text hard to read`);
    assert.deepEqual(foreignSelects, [], `${name} in the ${wanted} theme: selects not drawn as the page's own`);
  }
}

const CANVAS_PARTS = [
  ".vl-board-node__title",
  ".vl-board-node__body button",
  ".vl-board-node__body select",
  ".vl-canvas__zoom button",
  ".vl-canvas__zoom-value",
  ".vl-canvas__bar button",
];

test("every page reads well in the light and the dark theme", { skip }, async () => {
  for (const [place, name] of [
    ["视频创作", "create"],
    ["任务", "tasks"],
    ["作品库", "library"],
    ["剪辑", "editor"],
  ]) {
    await ui.click(place);
    await judgeBothThemes(`page-${name}`, [".vl-button"]);
  }
  await ui.click("设置");
  // The tabs the account's channel offers ("API 整合" only with the user's own services, shown further below).
  const tabs = await page.execute(
    `return [...document.querySelectorAll('[aria-label="设置分类"] button')].map((button) => button.getAttribute("aria-label") || button.textContent.trim());`,
  );
  assert.ok(tabs.length >= 3, JSON.stringify(tabs));
  for (const [index, tab] of tabs.entries()) {
    await page.execute(`document.querySelectorAll('[aria-label="设置分类"] button')[arguments[0]].click();`, [index]);
    await judgeBothThemes(`page-settings-${index + 1}`);
  }
  await ui.chooseOwnChannel();
  await ui.click("API 整合");
  await judgeBothThemes("page-settings-integration");
});

test("the canvas's nodes of both boards read well in both themes", { skip }, async () => {
  await ui.click("无限画布");
  for (const [boardName, name] of [
    ["视频", "video"],
    ["图像", "image"],
  ]) {
    await ui.click(boardName, ".vl-canvas__boards");
    const offered = await page.execute(
      `return [...document.querySelectorAll(".vl-canvas__picker button")].map((button) => button.textContent.trim());`,
    );
    for (const label of offered) await ui.click(label, ".vl-canvas__picker");
    // The board draws only the nodes in view; fitted, it shows them all.
    await waitFor("the nodes", async () => {
      await ui.click("适应画布");
      return (await page.execute(`return document.querySelectorAll(".vl-board-node").length;`)) >= offered.length;
    });
    await judgeBothThemes(`page-canvas-${name}`, CANVAS_PARTS);
  }
});

test("the layer editor asks for a text layer's words in its own dialog", { skip }, async () => {
  await ui.click("无限画布");
  await ui.click("视频", ".vl-canvas__boards");
  await ui.click("图像", ".vl-canvas__picker");
  writeFileSync(dialogAnswers, JSON.stringify([picturePath]));
  await ui.click("添加素材", '[data-node-kind="media"]');
  await waitFor("the picture on the node", () => ui.exists('[data-node-kind="media"] .vl-board-node__thumbs img'));
  await ui.click("图层编辑", '[data-node-kind="media"]');
  await waitFor("the editor with its layer", () => page.execute(`return document.querySelectorAll(".vl-layer-item").length === 1;`));

  await ui.click("添加文字");
  // A native prompt would hold the window here and fail every later command with an open alert.
  await waitFor("the text dialog", () => ui.exists('[role=dialog][aria-label="添加文字"]'));
  await judgeBothThemes("page-layer-editor-text-dialog", [".vl-modal__actions .vl-button"]);
  await ui.fill("文字内容", "海边日落");
  await ui.click("添加", '[role=dialog][aria-label="添加文字"]');
  await waitFor("the text layer", () =>
    page.execute(`return [...document.querySelectorAll(".vl-layer-item")].some((item) => item.textContent.includes("文字-海边日落"));`),
  );
  assert.equal(await ui.exists('[role=dialog][aria-label="添加文字"]'), false);
  await judgeBothThemes("page-layer-editor", [".vl-layer-bar .vl-button"]);
});

test("the workspace shows no control without an action, and its version once", { skip }, async () => {
  await ui.click("任务");
  await page.execute(`document.querySelector(".vl-account__trigger").click();`);
  await waitFor("the account menu", () => ui.exists('[role="menuitem"]'));
  const seen = await page.execute(
    `const text = document.body.innerText;
     return {
       menu: [...document.querySelectorAll('[role="menuitem"]')].map((item) => item.textContent.trim()),
       keyHints: document.querySelectorAll(".vl-sidebar kbd").length,
       versions: text.split(/v\\d+\\.\\d+\\.\\d+/).length - 1,
     };`,
  );
  await page.execute(`document.querySelector(".vl-account__trigger").click();`);
  assert.deepEqual(seen, { menu: ["账户资料", "退出登录"], keyHints: 0, versions: 1 });
  await ui.click("设置");
  await ui.click("通用");
  await page.execute(`[...document.querySelectorAll("button")].find((button) => button.textContent.includes("隐私与诊断"))?.click();`);
  await waitFor("the privacy section", () => page.execute(`return document.body.innerText.includes("日志保留天数");`));
  assert.equal(await page.execute(`return document.body.innerText.includes("预览并导出诊断包");`), false);
});

test("the canvas's project menu closes on an outside press and on Escape", { skip }, async () => {
  await ui.click("无限画布");
  const panelOpen = () => ui.exists(".vl-canvas-projects__panel");
  await ui.click("项目");
  await waitFor("the project menu", panelOpen);
  await ui.pointerClick(".vl-canvas__zoom-value");
  await waitFor("the menu closed by the press outside", async () => !(await panelOpen()));
  await ui.click("项目");
  await waitFor("the project menu again", panelOpen);
  await page.performActions([{ type: "key", id: "keyboard", actions: [{ type: "keyDown", value: "\uE00C" }, { type: "keyUp", value: "\uE00C" }] }]);
  await waitFor("the menu closed by Escape", async () => !(await panelOpen()));
});
