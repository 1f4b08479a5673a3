// The one-click detail page in the real window, in the managed channel: the platform relays the program's
// chat and image calls to the fake model services. A detail-page node with one product photo runs the agent
// (a web search through the platform, then the answer with two marked prompts), writes the prompts into a
// prompt node and generates both pictures into an image node; the pictures are then saved as one ZIP and one of
// them on its own. Screenshots of the board after the run and after the saving go to the e2e output folder.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { startFakePlatform } from "../fakes/platform/server.mjs";
import { gradientPng } from "./pictures.mjs";
import { fakeServicesBinary, startFakeModelServices } from "./fake_model_services.mjs";
import { waitFor } from "./page_ui.mjs";
import { platformAt, startDriver, workDir } from "./webdriver.mjs";
import { programSession } from "./program_session.mjs";

const skip = fakeServicesBinary ? false : "the fake model services are not built";

const USER_ID = "user-qin";
const PASSWORD = "detail e2e password";
const RELAY_KEY = "sk-e2e-relay-0123456789abcdef";
const dialogAnswers = join(workDir, "detail-dialog-answer.json");
const photo = join(workDir, "detail-photo.png");
const FIRST = "白色保温杯立在清晨的木质餐桌上，窗外柔光洒进来，热气缓缓升起";
const SECOND = "保温杯杯口与杯盖的特写，展示不锈钢内胆的细腻拉丝质感和密封圈";
const ANSWER = `以下是根据检索结果整理的两张卖点图。\n[IMAGE_PROMPT]\n${FIRST}\n[/IMAGE_PROMPT]\n[IMAGE_PROMPT]\n${SECOND}\n[/IMAGE_PROMPT]`;

let platform;
let services;
let driver;
let page;
let ui;

const program = programSession(() => driver);
const { snapshot, toasts } = program;

const fake = (path, body, method = "POST") =>
  fetch(services.url + path, { method, headers: { "content-type": "application/json" }, body: JSON.stringify(body) });

before(async () => {
  if (skip) return;
  writeFileSync(photo, gradientPng(640, 640));
  writeFileSync(dialogAnswers, JSON.stringify([photo]));
  platform = await startFakePlatform({ users: [{ id: USER_ID, username: "qin", password: PASSWORD, email: "qin@example.com" }] });
  services = await startFakeModelServices(RELAY_KEY);
  await fetch(platform.url + "/__fake/model-relay", { method: "PUT", body: JSON.stringify({ url: services.url, key: RELAY_KEY }) });
  await fetch(platform.url + "/__fake/catalog", {
    method: "PUT",
    body: JSON.stringify({
      version: "detail-1",
      models: [
        { serviceId: "velmora-default-image", modelId: "seedream-4", category: "image", name: "图像", protocol: "seedance-image", capabilities: ["image-generation", "image-edit"] },
        { serviceId: "velmora-default-text", modelId: "gpt-4o-mini", category: "text", name: "文字", protocol: "openai-chat", capabilities: ["chat", "vision"] },
      ],
    }),
  });
  await fake("/__fake/state", { chatAnswer: ANSWER, seedanceImages: { pollsBeforeDone: 0, points: 2 } });
  driver = await startDriver({ ...platformAt(platform), VELMORA_TEST_DIALOG_ANSWERS: dialogAnswers });
  ({ page, ui } = await program.start());
  await program.signIn({ username: "qin", password: PASSWORD, userId: USER_ID });
  await waitFor("the managed image model", async () => {
    const { resolved } = await page.invoke("bootstrap_app", {});
    return resolved?.settings.modelLibrary.some((record) => record.modelId === "seedream-4");
  }, 30000);
  await ui.click("稍后在设置中配置").catch(() => undefined);
});

after(async () => {
  await page?.close().catch(() => undefined);
  await driver?.stop();
  await platform?.close();
  services?.stop();
});

test("a detail-page node turns one product photo into generated pictures", { skip }, async () => {
  // The agent must search first: its first answer calls the search tool.
  await fake("/__fake/routes", {
    method: "POST",
    path: "/v1/chat/completions",
    once: true,
    body: {
      id: "chat-tool",
      object: "chat.completion",
      choices: [{ index: 0, finish_reason: "tool_calls", message: { role: "assistant", content: null, tool_calls: [
        { id: "call-1", type: "function", function: { name: "felo_search", arguments: JSON.stringify({ query: "保温杯 卖点" }) } },
      ] } }],
    },
  });
  await ui.click("无限画布");
  await ui.click("图像", ".vl-canvas__boards");
  await ui.click("一键详情页", ".vl-canvas__picker");
  await waitFor("the detail-page node", () => ui.exists('[data-node-kind="detailPage"]'));
  assert.ok((await toasts()).includes("success|节点已添加|已添加一键详情页节点。"));
  await ui.click("添加产品图", '[data-node-kind="detailPage"]');
  await ui.waitForText('[data-node-kind="detailPage"] .vl-board-node__summary', "已接入 1 张产品图，默认按 AI 分析结果决定图片数量");
  await ui.click("运行", '[data-node-kind="detailPage"]');
  const seen = new Set();
  await waitFor("the finished run", async () => {
    for (const toast of await toasts()) seen.add(toast);
    return (await ui.text('[data-node-kind="detailPage"] .vl-board-node__summary'))?.includes("已完成 · 2 份隐藏提示词");
  }, 60000).catch(async (failure) => {
    const requests = await (await fetch(services.url + "/__fake/requests")).json();
    throw new Error(`${failure.message}; ${await ui.text('[data-node-kind="detailPage"] .vl-board-node__summary')}; notices: ${JSON.stringify([...seen])}; ${JSON.stringify(requests.map((r) => r.target))} ${JSON.stringify(platform.state.requests.map((r) => r.path))}`);
  });
  assert.ok((await toasts()).includes("success|详情页生成完成|已生成 2 张图片并写入下游图像节点。"), JSON.stringify(await toasts()));

  // The prompts sit in a prompt node, the pictures in an image node it feeds, and both in the history. The board
  // draws only the nodes in view, so it is fitted first.
  await ui.click("适应画布");
  const items = await page.execute(`return [...document.querySelectorAll('[data-node-kind="prompt"] .vl-board-node__items li')].map((li) => li.textContent);`);
  assert.equal(items.length, 2);
  assert.ok(items[0].includes(FIRST) && items[1].includes(SECOND), JSON.stringify(items));
  await waitFor("the generated picture", () => ui.exists('[data-node-kind="result"] .vl-board-node__output img'));
  const requests = await (await fetch(services.url + "/__fake/requests")).json();
  const chats = requests.filter((request) => request.target === "/v1/chat/completions");
  assert.equal(chats.length, 2);
  assert.match(chats[1].body, /保温杯 卖点/);
  assert.equal(requests.filter((request) => request.method === "POST" && request.target === "/v1/image/generations").length, 2);
  assert.equal(platform.state.requests.filter((request) => request.path === "/v1/felo/search").length, 1);

  await program.screenshot("canvas-special-detail-page");
});

test("the detail page's pictures are saved as one ZIP, and one picture on its own", { skip }, async () => {
  const archive = join(workDir, "保存的详情页", "详情页.zip");
  writeFileSync(dialogAnswers, JSON.stringify(archive));
  await ui.click("保存全部图片", '[data-node-kind="result"]');
  await waitFor("the saved archive", async () => (await program.lastToast())?.title === "结果已保存", 30000);
  const request = JSON.parse(readFileSync(dialogAnswers + ".request", "utf8"));
  assert.equal(request.title, "保存详情页图片");
  assert.match(request.defaultPath, /\.zip$/);
  // Two stored entries, each the bytes of one generated picture.
  const listing = execFileSync("unzip", ["-Z1", archive], { encoding: "utf8" }).trim().split("\n");
  assert.equal(listing.length, 2, listing.join(","));
  for (const entry of listing) {
    const bytes = execFileSync("unzip", ["-p", archive, entry]);
    assert.ok(bytes.length > 8 && (bytes[0] === 0x89 || bytes[0] === 0xff || bytes.subarray(0, 4).toString("latin1") === "RIFF"), entry);
  }
  await program.screenshotBothThemes("canvas-detail-page-saved");

  const single = join(workDir, "保存的详情页", "一张.png");
  writeFileSync(dialogAnswers, JSON.stringify(single));
  await ui.click("下载", '[data-node-kind="result"]');
  await waitFor("the saved picture", () => existsSync(single), 30000);
  assert.equal(JSON.parse(readFileSync(dialogAnswers + ".request", "utf8")).title, "保存结果");
  assert.ok(readFileSync(single).length > 8);
});
