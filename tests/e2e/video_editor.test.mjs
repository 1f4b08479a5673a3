// The editing workbench in the real window: a film with sound and a song, both made here with GStreamer's test
// sources, are added through the file dialog; the film is cut at the playhead, its second half sped up, and the
// cut exported to a chosen file, which must hold H.264 and AAC at the project's size and the timeline's length.
// A second, longer export is stopped half-way and leaves no file. A third, saved to the canvas, arrives there as
// one media node that is still there, once, after a restart. Screenshots of the pages go to e2e-output.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, isAbsolute, join } from "node:path";
import { after, before, test } from "node:test";
import { startFakePlatform } from "../fakes/platform/server.mjs";
import { pageStateSnapshot } from "./page_state_hooks.mjs";
import { waitFor } from "./page_ui.mjs";
import { platformAt, startDriver, workDir } from "./webdriver.mjs";
import { programSession } from "./program_session.mjs";

const USER_ID = "user-editor";
const PASSWORD = "editor e2e password";
const dialogAnswer = join(workDir, "editor-dialog-answer.json");
const mediaDir = join(workDir, "editor-media");
const film = join(mediaDir, "海边.mp4");
const song = join(mediaDir, "配乐.wav");
const exportsDir = join(workDir, "editor-exports");

let platform;
let driver;
let page;
let ui;

const program = programSession(() => driver);
const { screenshot: saveScreenshot } = program;

function makeMedia() {
  mkdirSync(mediaDir, { recursive: true });
  execFileSync("gst-launch-1.0", ["-q",
    "videotestsrc", "pattern=ball", "num-buffers=90", "!", "video/x-raw,format=I420,width=320,height=240,framerate=30/1",
    "!", "x264enc", "speed-preset=ultrafast", "key-int-max=15", "!", "h264parse", "!", "mp4mux", "name=mux",
    "!", "filesink", `location=${film}`,
    "audiotestsrc", "num-buffers=141", "samplesperbuffer=1024", "!", "audio/x-raw,rate=48000,channels=2",
    "!", "audioconvert", "!", "avenc_aac", "!", "mux."]);
  execFileSync("gst-launch-1.0", ["-q", "audiotestsrc", "freq=660", "num-buffers=94", "samplesperbuffer=1024",
    "!", "audio/x-raw,format=S16LE,rate=48000,channels=2", "!", "wavenc", "!", "filesink", `location=${song}`]);
}

function probe(path) {
  const text = execFileSync("ffprobe", ["-v", "error", "-show_entries",
    "stream=codec_type,codec_name,width,height,duration:format=duration", "-of", "json", path]);
  return JSON.parse(text);
}

const clipsOn = (kind) =>
  page.execute(
    `return [...document.querySelectorAll('.vl-editor-track[data-kind="' + arguments[0] + '"] .vl-editor-clip')]
       .map((el) => el.dataset.clipId);`,
    [kind],
  );

const toasts = async () => (await pageStateSnapshot(page)).toasts.map((t) => `${t.title}|${t.message}`);
const waitForToast = (title) =>
  waitFor(`the notice ${title}`, async () => (await toasts()).find((t) => t.startsWith(title + "|")), 60000);

// A real click at a point of the window.
async function clickAt(x, y) {
  await page.performActions([{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [
    { type: "pointerMove", duration: 0, origin: "viewport", x: Math.round(x), y: Math.round(y) },
    { type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 }] }]);
}

async function pressKey(key) {
  await page.performActions([{ type: "key", id: "keyboard", actions: [{ type: "keyDown", value: key }, { type: "keyUp", value: key }] }]);
}

// Moves the playhead by clicking the ruler at that time.
async function seek(seconds) {
  const box = await page.execute(`const b = document.querySelector(".vl-editor-ruler").getBoundingClientRect();
    return { left: b.left, top: b.top, height: b.height };`);
  await clickAt(box.left + seconds * 84, box.top + box.height / 2);
}

before(async () => {
  makeMedia();
  mkdirSync(exportsDir, { recursive: true });
  platform = await startFakePlatform({ users: [{ id: USER_ID, username: "yun", password: PASSWORD, email: "yun@example.com" }] });
  driver = await startDriver({ ...platformAt(platform), VELMORA_TEST_DIALOG_ANSWERS: dialogAnswer });
  ({ page, ui } = await program.start());
  await program.signIn({ username: "yun", password: PASSWORD, userId: USER_ID });
  await ui.click("稍后在设置中配置");
});

after(async () => {
  await page?.close().catch(() => undefined);
  await driver?.stop();
  await platform?.close();
});

test("a cut with a sped-up half exports as H.264 and AAC at the project's size and length", async () => {
  await ui.click("剪辑");
  await ui.waitForText(".vl-editor__bar h1", "剪辑工作台");

  writeFileSync(dialogAnswer, JSON.stringify([film, song]));
  await ui.click("添加素材");
  await waitForToast("素材已加入剪辑");
  assert.ok((await toasts()).includes("素材已加入剪辑|已加入 2 个视频/音频素材。"));
  const [picture] = await clipsOn("video");
  assert.equal((await clipsOn("audio")).length, 2, "the film's own sound and the song");

  await ui.pointerClick(`.vl-editor-clip[data-clip-id="${picture}"]`);
  await seek(1.5);
  await pressKey("b");
  await waitFor("the cut", async () => (await clipsOn("video")).length === 2);
  assert.equal((await clipsOn("audio")).length, 3, "the film's sound is cut with it");

  const [, secondHalf] = await clipsOn("video");
  await ui.pointerClick(`.vl-editor-clip[data-clip-id="${secondHalf}"]`);
  await ui.fill("速度", "2");
  await ui.waitForText('[data-testid="editor-time"]', /\/ 00:00:02:(07|08)$/);
  await saveScreenshot("video-editor");

  // A notice standing over the export button goes away at a click on it, so the button is reached at once.
  const exportReached = () =>
    page.execute(
      `const button = [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "导出成片" && !b.closest(".vl-editor-dialog"));
       const box = button.getBoundingClientRect();
       const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
       return button.contains(hit) ? "button" : hit.closest(".vl-toast") ? "toast" : hit.tagName.toLowerCase() + "." + hit.className;`,
    );
  while ((await exportReached()) === "toast") {
    const standing = await page.execute(`return document.querySelectorAll(".vl-toast").length;`);
    await ui.pointerClick(".vl-toast__title");
    await waitFor("the notice put away", async () => (await page.execute(`return document.querySelectorAll(".vl-toast").length;`)) < standing, 1500);
  }
  assert.equal(await exportReached(), "button");

  const target = join(exportsDir, "成片.mp4");
  writeFileSync(dialogAnswer, JSON.stringify(target));
  await ui.click("导出成片");
  await ui.check("保存到画布", ".vl-editor-dialog");
  await ui.click("导出成片", ".vl-editor-dialog");
  const saved = await waitForToast("剪辑成片已保存");
  assert.equal(saved, `剪辑成片已保存|已保存到：${target}`);
  // The chooser opened on the film's name in the default export folder, not in the program's working directory.
  const asked = JSON.parse(readFileSync(dialogAnswer + ".request", "utf8"));
  const { resolved: defaultExport } = await page.invoke("video_edit_default_export_path", { projectName: "x" });
  assert.equal(asked.startFolder, dirname(defaultExport));
  assert.ok(isAbsolute(asked.startFolder) && asked.startFolder !== process.cwd(), asked.startFolder);

  const facts = probe(target);
  const video = facts.streams.find((s) => s.codec_type === "video");
  const audio = facts.streams.find((s) => s.codec_type === "audio");
  assert.equal(video.codec_name, "h264");
  assert.equal(audio?.codec_name, "aac");
  assert.deepEqual([video.width, video.height], [320, 240], "the project took the film's size");
  // The timeline's length as the page shows it: "hh:mm:ss:ff" after the slash.
  const [hours, minutes, seconds, frames] = (await ui.text('[data-testid="editor-time"]')).split(" / ")[1].split(":").map(Number);
  const timeline = hours * 3600 + minutes * 60 + seconds + frames / 30;
  assert.ok(Math.abs(timeline - (1.5 + (3 - 1.5) / 2)) < 0.05, "the second half plays at double speed");
  assert.ok(Math.abs(Number(video.duration) - timeline) <= 1 / 30 + 1e-6, `video lasts ${video.duration}`);
  assert.ok(Math.abs(Number(facts.format.duration) - timeline) <= 1 / 30 + 1e-6, `film lasts ${facts.format.duration}`);
});

test("a stopped export writes nothing", async () => {
  // A long, large film, so the export is still running when it is stopped.
  await ui.fill("速度", "0.1");
  await ui.click("画布与帧率");
  await ui.click("16:9 横屏");
  await ui.click("应用");
  await waitForToast("剪辑画布已更新");

  const target = join(exportsDir, "停止.mp4");
  writeFileSync(dialogAnswer, JSON.stringify(target));
  await ui.click("导出成片");
  await ui.click("导出成片", ".vl-editor-dialog");
  await waitFor("the export's progress", () => ui.exists('[data-testid="export-progress"]'));
  await ui.click("停止导出");
  assert.equal(await waitForToast("已停止导出"), "已停止导出|未完成的视频不会保存。");
  assert.equal(existsSync(target), false);
  assert.deepEqual(readdirSync(exportsDir), ["成片.mp4"], "no half-written file is left behind");
});


test("a film saved to the canvas arrives there as one media node, also after a restart", async () => {
  await ui.fill("速度", "2");
  const target = join(exportsDir, "到画布.mp4");
  writeFileSync(dialogAnswer, JSON.stringify(target));
  await ui.click("导出成片");
  // The first export turned the canvas off; the choice stays while the page does.
  const toCanvas = () => page.execute(`return [...document.querySelectorAll(".vl-editor-dialog label")].find((l) => l.textContent.trim() === "保存到画布").querySelector("input").checked;`);
  if (!(await toCanvas())) await ui.check("保存到画布", ".vl-editor-dialog");
  assert.equal(await toCanvas(), true);
  await ui.click("导出成片", ".vl-editor-dialog");
  await waitFor("the film for the canvas", async () => (await toasts()).includes("剪辑成片已保存|已生成视频并准备添加到画布素材节点。"), 60000);
  await waitFor("the canvas", () => ui.exists(".vl-canvas"));
  assert.ok(existsSync(target));

  const filmNodes = () =>
    page.execute(
      `return [...document.querySelectorAll('[data-node-kind="media"] .vl-board-node__file')].filter((el) => el.textContent === arguments[0]).length;`,
      ["到画布.mp4"],
    );
  await ui.click("适应画布");
  await waitFor("the film's node", async () => (await filmNodes()) === 1);
  assert.equal(await page.execute(`return localStorage.getItem("vl-video-editor-canvas-output");`), null);
  await program.screenshotBothThemes("canvas-film-from-editor");

  // Leaving the canvas saves the project; after a restart the film is there, once.
  // The stored project may keep its own copy of the film, so the film is known by its name.
  const holds = (project) => project.nodes.some((node) => (node.references ?? []).some((reference) => reference.kind === "video" && reference.name === "到画布.mp4"));
  ({ page, ui } = await program.restartIntoCanvas({ userId: USER_ID, saved: (projects) => projects.some(holds) }));
  await ui.click("适应画布");
  await waitFor("the film's node after the restart", async () => (await filmNodes()) === 1);
  const projects = await program.resolved("load_canvas_projects");
  const holders = projects.flatMap((project) => project.nodes).filter((node) => holds({ nodes: [node] }));
  assert.equal(holders.length, 1);
  assert.deepEqual([holders[0].kind, holders[0].board], ["media", "video"]);
});
