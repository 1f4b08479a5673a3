// The real program in its real window: the page shows, the bridge answers, rejections are bare strings,
// events arrive, and the page cannot leave its lock-down.
import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { startDriver, startProgram, workDir } from "./webdriver.mjs";

const dialogAnswer = join(workDir, "dialog-answer.json");
let driver;
let page;

before(async () => {
  driver = await startDriver({ VELMORA_TEST_DIALOG_ANSWERS: dialogAnswer });
  page = await startProgram(driver);
});

after(async () => {
  await page?.close().catch(() => undefined);
  await driver?.stop();
});

test("the page is our embedded page", async () => {
  // The page keeps the view it shows in the address's fragment; the document itself must be ours still.
  assert.equal((await page.url()).split("#")[0], "velmora://app/");
});

test("the page's stylesheet is served with its type and applies", async () => {
  const rules = await page.execute(
    `const sheet = document.styleSheets[0]; return sheet ? sheet.cssRules.length : -1;`);
  assert.ok(rules > 0, `the stylesheet has ${rules} rules`);
});

test("a command call through the bridge gets its value", async () => {
  // A fresh HOME has no remembered session.
  assert.deepEqual(await page.invoke("load_platform_session", {}), { resolved: null });
});

test("a shell operation answers through the same bridge", async () => {
  assert.deepEqual(await page.invoke("plugin:window|is_maximized", {}), { resolved: false });
});

test("rejections are the bare strings of the program", async () => {
  const rejections = [
    ["delete_task", { id: "t1" }, "invalid args `deleteFiles` for command `delete_task`: command delete_task missing required key deleteFiles"],
    ["nope", {}, "Command nope not found"],
    ["Bootstrap_app", {}, "Command Bootstrap_app not found"],
    ["bootstrap_app ", {}, "Command bootstrap_app  not found"],
    ["plugin:nope|x", {}, "Command plugin:nope|x not found"],
  ];
  for (const [cmd, args, text] of rejections) {
    assert.deepEqual(await page.invoke(cmd, args), { rejected: text, kind: "string", isError: false }, cmd);
  }
});

test("a raw-bytes payload is refused for the first argument", async () => {
  const answer = await page.executeAsync(`const done = arguments[0];
    window.__velmora.invoke("delete_task", new Uint8Array([1, 2])).then(done, (value) => done({ rejected: value }));`);
  assert.deepEqual(answer, {
    rejected: "command delete_task expected a value for key id but the IPC call used a bytes payload",
  });
});

test("an event reaches the page's listener with its payload", async () => {
  await page.execute(`window.__seen = [];
    window.__velmora.listen("window-resized", (payload) => window.__seen.push(payload));`);
  await page.setWindowRect({ width: 1300, height: 800 });
  let seen = [];
  for (let i = 0; i < 100 && seen.length === 0; i++) {
    await sleep(50);
    seen = await page.execute("return window.__seen;");
  }
  assert.ok(seen.length > 0, "no window-resized event arrived");
  assert.equal(typeof seen.at(-1).width, "number");
  assert.equal(seen.at(-1).maximized, false);
});

test("the page cannot navigate away, open windows or run inline script", async () => {
  const outcome = await page.executeAsync(`const done = arguments[0];
    const opened = window.open("https://example.com/");
    const inline = document.createElement("script");
    inline.textContent = "window.__inlineRan = true;";
    document.head.appendChild(inline);
    location.href = "https://example.com/";
    setTimeout(() => done({ opened: opened === null, inlineRan: window.__inlineRan === true }), 300);`);
  assert.deepEqual(outcome, { opened: true, inlineRan: false });
  // The page keeps the view it shows in the address's fragment; the document itself must be ours still.
  assert.equal((await page.url()).split("#")[0], "velmora://app/");
});

test("the page writes only files chosen in a save dialog", async () => {
  const chosen = join(workDir, "chosen.bin");
  const write = (path) =>
    page.executeAsync(`const [path, done] = arguments;
      window.__velmora.invoke("plugin:fs|write_file", { path, contents: new Uint8Array([0, 255, 7]) })
        .then((value) => done({ resolved: value }), (value) => done({ rejected: value }));`, [path]);

  assert.deepEqual(await write(chosen), { rejected: "the page may only write files chosen in a save dialog" });

  writeFileSync(dialogAnswer, JSON.stringify(chosen));
  const saved = await page.invoke("plugin:dialog|save", {
    title: "保存成片",
    defaultPath: "成片.mp4",
    filters: [{ name: "MP4 视频", extensions: ["mp4"] }],
  });
  assert.deepEqual(saved, { resolved: chosen });
  assert.equal(JSON.parse(readFileSync(dialogAnswer + ".request", "utf8")).title, "保存成片");

  assert.deepEqual(await write(chosen), { resolved: null });
  assert.deepEqual([...readFileSync(chosen)], [0, 255, 7]);
  assert.deepEqual(await write(join(workDir, "other.bin")), {
    rejected: "the page may only write files chosen in a save dialog",
  });
});

test("open dialogs answer one path, a list when several may be chosen, and null when cancelled", async () => {
  const picked = [join(workDir, "a.png"), join(workDir, "b.mp4")];
  writeFileSync(dialogAnswer, JSON.stringify(picked));
  assert.deepEqual(await page.invoke("plugin:dialog|open", { multiple: true }), { resolved: picked });
  assert.deepEqual(await page.invoke("plugin:dialog|open", {}), { resolved: picked[0] });
  writeFileSync(dialogAnswer, "null");
  assert.deepEqual(await page.invoke("plugin:dialog|open", { directory: true }), { resolved: null });
  assert.deepEqual(await page.invoke("plugin:dialog|save", {}), { resolved: null });
  // A chosen file to open is not a file the page may write.
  assert.deepEqual(
    await page.executeAsync(`const [path, done] = arguments;
      window.__velmora.invoke("plugin:fs|write_file", { path, contents: new Uint8Array([1]) })
        .then((value) => done({ resolved: value }), (value) => done({ rejected: value }));`, [picked[0]]),
    { rejected: "the page may only write files chosen in a save dialog" },
  );
});

test("the page's local storage survives a restart", async () => {
  await page.execute(`localStorage.setItem("vl-e2e", "kept");`);
  await page.close();
  page = await startProgram(driver);
  assert.equal(await page.execute(`return localStorage.getItem("vl-e2e");`), "kept");
});
