// Local media through the real bridge: an image picked in the open dialog is inspected into a reference, a
// video over the chosen limit is refused with the size message, and a pasted image sent as the page sends it
// (one number per byte) becomes a file.
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, truncateSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { startDriver, startProgram, workDir } from "./webdriver.mjs";

const dialogAnswer = join(workDir, "dialog-answer.json");
const temporary = join(workDir, "tmp");
const png = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52]);
let driver;
let page;

before(async () => {
  mkdirSync(temporary, { recursive: true });
  driver = await startDriver({ VELMORA_TEST_DIALOG_ANSWERS: dialogAnswer, TMPDIR: temporary });
  page = await startProgram(driver);
});

after(async () => {
  await page?.close().catch(() => undefined);
  await driver?.stop();
});

test("a picked image is inspected into a media reference", async () => {
  const image = join(workDir, "Beach Photo.PNG");
  writeFileSync(image, png);
  writeFileSync(dialogAnswer, JSON.stringify([image]));
  const picked = await page.invoke("plugin:dialog|open", { multiple: true });
  const answer = await page.invoke("inspect_media", { paths: picked.resolved, maxVideoSizeMb: 100 });
  assert.equal(answer.resolved.length, 1, JSON.stringify(answer));
  const [reference] = answer.resolved;
  assert.match(reference.id, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  assert.deepEqual({ ...reference, id: "" }, {
    id: "", name: "Beach Photo.PNG", path: image, kind: "image", size: png.length,
    alias: null, role: null, editHistory: [], previewRequired: false,
  });
});

test("a video over the chosen limit is refused with the size message", async () => {
  const video = join(workDir, "clip.mp4");
  writeFileSync(video, "");
  truncateSync(video, 100 * 1048576 + 1);
  assert.deepEqual(await page.invoke("inspect_media", { paths: [video], maxVideoSizeMb: 100 }), {
    rejected: "clip.mp4 超过 100MB 的素材限制。", kind: "string", isError: false,
  });
});

test("a pasted image sent byte by byte becomes a file in the clipboard folder", async () => {
  const answer = await page.invoke("import_clipboard_images", { files: [{ name: "粘贴.jpg", bytes: [...png] }] });
  assert.equal(answer.resolved?.length, 1, JSON.stringify(answer));
  const [reference] = answer.resolved;
  assert.equal(reference.name, "粘贴.png");
  assert.ok(reference.path.startsWith(join(temporary, "velmora-ai", "clipboard", "粘贴-")), reference.path);
  assert.deepEqual(readFileSync(reference.path), png);
  assert.deepEqual(await page.invoke("import_clipboard_images", { files: [{ name: "x", bytes: [256] }] }), {
    rejected: "invalid args `files` for command `import_clipboard_images`: invalid value: integer `256`, expected u8",
    kind: "string", isError: false,
  });
});
