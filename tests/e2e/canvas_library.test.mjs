// The works library and the canvas boards in the real window against the fake platform: the library opens
// with its tabs and the templates beside it; on the canvas a prompt node and a video output node are added and
// linked by dragging between their handles, a media node straight into the output is refused, and the image
// board takes a prompt and an image node; an older project's retired node kinds say what became of them.
// Screenshots of the library and both boards go to e2e-output.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { startFakePlatform } from "../fakes/platform/server.mjs";
import { canvasUi } from "./canvas_ui.mjs";
import { pageStateSnapshot } from "./page_state_hooks.mjs";
import { waitFor } from "./page_ui.mjs";
import { platformAt, startDriver } from "./webdriver.mjs";
import { programSession } from "./program_session.mjs";

const USER_ID = "user-canvas";
const PASSWORD = "canvas e2e password";

let platform;
let driver;
let page;
let ui;
let board;

const program = programSession(() => driver);
const { lastToast } = program;

before(async () => {
  platform = await startFakePlatform({ users: [{ id: USER_ID, username: "mei", password: PASSWORD, email: "mei@example.com" }] });
  driver = await startDriver(platformAt(platform));
  ({ page, ui } = await program.start());
  board = canvasUi(page);
  await program.signIn({ username: "mei", password: PASSWORD, userId: USER_ID });
  await ui.click("稍后在设置中配置");
});

after(async () => {
  await page?.close().catch(() => undefined);
  await driver?.stop();
  await platform?.close();
});

const nodeCount = (kind) => board.nodeCount(kind);
const drag = (from, to) => board.drag(from, to);
const groupNodes = (selectors, grouped) => board.groupNodes(selectors, grouped);
const saveScreenshot = (name) => board.saveScreenshot(name);

test("the works library shows its tabs, toolbar and the templates beside it", async () => {
  await ui.click("作品库");
  await ui.waitForText(".vl-library__tabs", "视频");
  assert.equal(await ui.exists('input[aria-label="搜索名称、提示词、模型或标签"]'), true);
  assert.equal(await ui.exists(".vl-library__templates .vl-templates"), true);
  await ui.waitForText(".vl-library__main .vl-empty", "还没有视频作品");
  await saveScreenshot("library-videos");
  // The tab's name carries its count.
  await page.execute(`[...document.querySelectorAll(".vl-library__tabs [role=tab]")].find((tab) => tab.textContent.startsWith("图像")).click();`);
  await waitFor("the image tab", () => page.execute(`return !document.querySelector(".vl-library__loading");`));
  await saveScreenshot("library-images");
});

test("the video board links a prompt into a video output and refuses a media node there", async () => {
  await ui.click("无限画布");
  await ui.click("视频", ".vl-canvas__boards");
  await ui.click("提示词", ".vl-canvas__picker");
  await ui.click("视频输出", ".vl-canvas__picker");
  await waitFor("two nodes", async () => (await nodeCount("prompt")) === 1 && (await nodeCount("result")) === 1);
  // Added one after the other, the two stand apart inside the view.
  const placed = await page.execute(
    `const view = document.querySelector(".vl-canvas__surface").getBoundingClientRect();
     const [a, b] = ["prompt", "result"].map((kind) => document.querySelector(\`[data-node-kind="\${kind}"]\`).getBoundingClientRect());
     const inside = (box) => box.left >= view.left && box.right <= view.right && box.top >= view.top && box.top + 40 <= view.bottom;
     const apart = a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;
     return { inside: inside(a) && inside(b), apart };`,
  );
  assert.deepEqual(placed, { inside: true, apart: true });
  await board.moveAside('[data-node-kind="result"]');
  await ui.click("适应画布");
  await waitFor("the link", async () => {
    await drag('[data-node-kind="prompt"] .react-flow__handle-right', '[data-node-kind="result"] .react-flow__handle-left');
    return page.execute(`return document.querySelectorAll(".react-flow__edge").length === 1;`);
  });
  // A retried drag on a slow machine may find the link already made ("节点已连接"): the first one must have been
  // accepted.
  assert.ok((await pageStateSnapshot(page)).toasts.some((toast) => toast.title === "已建立连线"));

  await ui.click("图像", ".vl-canvas__picker");
  await waitFor("the media node", async () => (await nodeCount("media")) === 1);
  await waitFor("the refusal", async () => {
    await drag('[data-node-kind="media"] .react-flow__handle-right', '[data-node-kind="result"] .react-flow__handle-left');
    return (await lastToast())?.title === "这两个节点无法连线";
  });
  assert.equal((await lastToast()).message, "暂不支持“图像”供给“视频输出”。可经由提示词节点连接：“图像” → “提示词” → “视频输出”。");
  await page.execute(`document.activeElement?.blur();`);

  // Ctrl-click selects the prompt beside the output, Ctrl+G groups them; the group cannot run with an empty prompt.
  await groupNodes(['[data-node-kind="result"]', '[data-node-kind="prompt"]'], async () => (await lastToast())?.title === "已建立分组");
  await ui.click("运行分组 1");
  await waitFor("the group's refusal", async () => (await lastToast())?.title === "分组无法运行");
  assert.match((await lastToast()).message, /提示词没有提示词或上游输入/);
  assert.equal(await ui.exists('[data-node-kind="prompt"].vl-board-node--marked'), true);

  // The picture feeds the prompt: the link runs between the two nodes, from the side of the picture that faces
  // the prompt, without curling around either of them.
  await waitFor("the picture's link", async () => {
    await drag('[data-node-kind="media"] .react-flow__handle-right', '[data-node-kind="prompt"] .react-flow__handle-left');
    return page.execute(`return document.querySelectorAll(".react-flow__edge").length === 2;`);
  });
  await ui.click("适应画布");
  const { mediaId, promptId } = await page.execute(
    `return { mediaId: document.querySelector('[data-node-kind="media"]').dataset.nodeId, promptId: document.querySelector('[data-node-kind="prompt"]').dataset.nodeId };`,
  );
  const drawn = await waitFor("the picture's link drawn", () =>
    page.execute(
      `const edge = document.querySelector(\`.react-flow__edge[aria-label="Edge from \${arguments[0]} to \${arguments[1]}"] path\`);
       if (!edge) return null;
       const box = (el) => { const r = el.getBoundingClientRect(); return { left: r.left, right: r.right }; };
       return { edge: box(edge), media: box(document.querySelector('[data-node-kind="media"]')), prompt: box(document.querySelector('[data-node-kind="prompt"]')) };`,
      [mediaId, promptId],
    ),
  );
  // Whichever side the picture stands on, the link stays out of both nodes.
  const [leftNode, rightNode] = drawn.media.left < drawn.prompt.left ? [drawn.media, drawn.prompt] : [drawn.prompt, drawn.media];
  if (leftNode.right <= rightNode.left) {
    assert.ok(drawn.edge.left >= leftNode.right - 4 && drawn.edge.right <= rightNode.left + 4, JSON.stringify(drawn));
  } else {
    assert.ok(drawn.edge.left >= Math.min(leftNode.right, rightNode.right) - 4, JSON.stringify(drawn));
  }
  await program.screenshotBothThemes("canvas-video-board-picture-link");
  await saveScreenshot("canvas-video-board");
});

test("the image board keeps its own nodes and writes a prompt", async () => {
  await ui.click("图像", ".vl-canvas__boards");
  assert.equal(await nodeCount("media"), 0);
  await ui.click("提示词", ".vl-canvas__picker");
  await ui.fill("提示词", "海边的灯塔，黄昏");
  await ui.click("文生图");
  await waitFor("the new image node", async () => (await nodeCount("result")) === 1);
  assert.equal((await lastToast()).title, "已创建图像节点");
  // Text pasted on the board (not into a field) becomes a prompt node.
  await page.execute(
    `document.activeElement?.blur();
     const data = new DataTransfer();
     data.setData("text/plain", "雨后的街道");
     window.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true }));`,
  );
  await waitFor("the pasted prompt", async () => (await nodeCount("prompt")) === 2);
  assert.equal((await lastToast()).title, "提示词节点已创建");
  await ui.click("适应画布");
  await saveScreenshot("canvas-image-board");
  await ui.click("视频", ".vl-canvas__boards");
  assert.equal(await nodeCount("prompt"), 1);
});

// A project saved by an older version holds node kinds no longer offered: reopened after a restart, each says
// what became of it.
test("an older project's retired node kinds say what became of them after a restart", async () => {
  const id = "6a1f0c52-8d3e-4b7a-9c21-5e4d3b2a1f00";
  const at = "2024-03-01T08:00:00.000Z";
  const older = [
    ["composite", "图层合成", "已整合到图像编辑"],
    ["imageEdit", "图像编辑", "按指令编辑或合成图片（旧项目兼容）"],
    ["parameters", "生成参数", "旧项目兼容的生成参数"],
    ["visualAnalysis", "画面分析", "旧项目兼容的画面分析"],
  ];
  const project = {
    id, name: "旧版项目", createdAt: at, updatedAt: at,
    nodes: older.map(([kind, title], index) => ({ id: `old-${kind}`, kind, title, position: { x: index * 460, y: 0 }, width: 420, height: 663, collapsed: true, createdAt: at })),
    links: [], groups: [], history: [], viewport: { x: 0, y: 0, zoom: 0.5 },
  };
  assert.ok("resolved" in (await page.invoke("save_canvas_project", { project })));
  await page.close();
  ({ page, ui } = await program.start());
  board = canvasUi(page);
  await waitFor("the restored session", async () => (await program.snapshot()).userId === USER_ID);

  await ui.click("无限画布");
  await ui.click("项目");
  await waitFor("the older project in the list", () =>
    page.execute(`const entry = [...document.querySelectorAll(".vl-canvas-projects__entry")].find((el) => el.textContent.includes("旧版项目")); if (entry) entry.click(); return Boolean(entry);`),
  );
  await ui.waitForText(".vl-canvas-projects__name", "旧版项目");
  await ui.click("项目");
  await ui.click("视频", ".vl-canvas__boards");
  await ui.click("适应画布");
  for (const [kind, title, description] of older) {
    await ui.waitForText(`[data-node-kind="${kind}"] .vl-board-node__note`, description);
    assert.ok((await ui.text(`[data-node-kind="${kind}"] .vl-board-node__title`)).includes(title), kind);
  }
  await program.screenshotBothThemes("canvas-older-node-kinds");
});
