// Canvas projects through the real bridge: a project with an image is saved (the image copied into its assets),
// packed into a package chosen in the save dialog, deleted, and brought back from the package with its image.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { after, before, test } from "node:test";
import { startDriver, startProgram, workDir } from "./webdriver.mjs";

const dialogAnswer = join(workDir, "project-dialog-answer.json");
const png = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52]);
let driver;
let page;

before(async () => {
  mkdirSync(workDir, { recursive: true });
  driver = await startDriver({ VELMORA_TEST_DIALOG_ANSWERS: dialogAnswer });
  page = await startProgram(driver);
});

after(async () => {
  await page?.close().catch(() => undefined);
  await driver?.stop();
});

test("a saved project with an image survives export, deletion and import", async () => {
  const image = join(workDir, "海报.png");
  writeFileSync(image, png);
  const id = "0b5a6b1e-3f52-4c1e-9d7a-2f8d8c5e6a01";
  const project = {
    id, name: "端到端", createdAt: "2025-06-01T00:00:00.000Z", updatedAt: "2025-06-01T00:00:00.000Z",
    nodes: [{ id: "n1", image: { id: "m1", name: "海报.png", path: image, kind: "image" } }],
    links: [], groups: [], history: [], viewport: { x: 0, y: 0, zoom: 1 },
  };
  const saved = await page.invoke("save_canvas_project", { project });
  const stored = saved.resolved?.nodes?.[0]?.image?.path;
  assert.ok(stored?.endsWith(join("Velmora AI Projects", id, "assets", "m1-海报.png")), JSON.stringify(saved));
  assert.deepEqual(readFileSync(stored), png);

  const packagePath = join(workDir, "backups", "Velmora-AI-Projects.zip");
  writeFileSync(dialogAnswer, JSON.stringify(packagePath));
  const chosen = await page.invoke("plugin:dialog|save", { defaultPath: "Velmora-AI-Projects.zip" });
  assert.equal(chosen.resolved, packagePath, JSON.stringify(chosen));
  const exported = await page.invoke("export_canvas_projects", { projects: [saved.resolved], destination: packagePath });
  assert.equal(exported.resolved, packagePath, JSON.stringify(exported));

  assert.deepEqual(await page.invoke("delete_canvas_project", { id }), { resolved: null });
  assert.equal(existsSync(dirname(dirname(stored))), false);
  const listed = await page.invoke("load_canvas_projects", {});
  assert.equal(listed.resolved.some((p) => p.id === id), false);

  writeFileSync(dialogAnswer, JSON.stringify([packagePath]));
  const picked = await page.invoke("plugin:dialog|open", { multiple: false });
  const path = Array.isArray(picked.resolved) ? picked.resolved[0] : picked.resolved;
  const imported = await page.invoke("import_canvas_projects", { path });
  const back = imported.resolved?.find((p) => p.id === id);
  assert.ok(back, JSON.stringify(imported));
  assert.equal(back.name, "端到端");
  assert.equal(back.nodes[0].image.path, stored);
  assert.deepEqual(readFileSync(back.nodes[0].image.path), png);
});

test("a refused package reaches the page as its text", async () => {
  const junk = join(workDir, "not-a-package.zip");
  writeFileSync(junk, "PK");
  const answer = await page.invoke("import_canvas_projects", { path: junk });
  assert.match(answer.rejected ?? "", /^无法读取项目数据包：/, JSON.stringify(answer));
});
