// The legacy works library through the real bridge: a generated older installation (its database with two
// tasks, their video and cover, and a loose clip) is previewed and imported for the signed-in account, the
// tasks page then lists the imported works, and the legacy folder is left exactly as it was.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { startFakePlatform } from "../fakes/platform/server.mjs";
import { hasPageState, inPageState, pageStateSnapshot } from "./page_state_hooks.mjs";
import { pageUi, waitFor } from "./page_ui.mjs";
import { platformAt, startDriver, startProgram, workDir } from "./webdriver.mjs";
import { saveWindowScreenshot } from "./program_session.mjs";

const PASSWORD = "correct horse battery";
const USER_ID = "user-mei";
const legacy = join(workDir, "Old Velmora");

let platform;
let driver;
let page;

// Each file's bytes by its path below the folder.
function folderBytes(folder, prefix = "") {
  const files = {};
  for (const name of readdirSync(folder).sort()) {
    const path = join(folder, name);
    if (statSync(path).isDirectory()) Object.assign(files, folderBytes(path, prefix + name + "/"));
    else files[prefix + name] = readFileSync(path).toString("base64");
  }
  return files;
}

function writeLegacyLibrary() {
  mkdirSync(join(legacy, "videos"), { recursive: true });
  mkdirSync(join(legacy, "covers"), { recursive: true });
  writeFileSync(join(legacy, "videos", "sunset.mp4"), "sunset video");
  writeFileSync(join(legacy, "covers", "sunset.jpg"), "sunset cover");
  const rows = [
    ["2024-05-02T10:00:00+08:00", { id: "old-sunset", title: "旧日落", prompt: "海边的日落", status: "success",
      created_at: "2024-05-02T10:00:00+08:00", output_path: "/Users/mei/Old/videos/sunset.mp4",
      cover: "covers/sunset.jpg", price: "¥1.50" }],
    ["2024-05-01T09:00:00+08:00", { id: "old-rain", title: "旧雨夜", prompt: "雨夜街道", status: "failed",
      created_at: "2024-05-01T09:00:00+08:00", videoUrl: "https://cdn.example/rain.mp4" }],
  ];
  execFileSync("python3", ["-c", `
import json, sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("CREATE TABLE tasks (id TEXT PRIMARY KEY, created_at TEXT, json TEXT)")
for created, record in json.loads(sys.argv[2]):
    db.execute("INSERT INTO tasks VALUES (?, ?, ?)", (record["id"], created, json.dumps(record, ensure_ascii=False)))
db.commit()
db.close()
`, join(legacy, "velmora.db"), JSON.stringify(rows)]);
}

before(async () => {
  platform = await startFakePlatform({ users: [{ id: USER_ID, username: "mei", email: "mei@example.com", password: PASSWORD }] });
  driver = await startDriver(platformAt(platform));
  page = await startProgram(driver);
  writeLegacyLibrary();
});

after(async () => {
  await page?.close().catch(() => undefined);
  await driver?.stop();
  await platform?.close();
});

test("a generated legacy library is previewed, imported and listed on the tasks page", async () => {
  await waitFor("the state container", () => hasPageState(page));
  await waitFor("the first load", async () => (await pageStateSnapshot(page))?.ready);
  const login = await inPageState(page, "login", { username: "mei", password: PASSWORD, remember: true });
  assert.equal(login.error, undefined);
  await waitFor("the signed-in user", async () => (await pageStateSnapshot(page))?.userId === USER_ID);
  const before = folderBytes(legacy);

  const preview = await page.invoke("inspect_library_import", { path: ` ${legacy}/ ` });
  assert.equal(preview.rejected, undefined, preview.rejected);
  assert.deepEqual(
    { ...preview.resolved, items: preview.resolved.items.map(({ id, hasVideo, hasCover, missingMedia, cost }) => ({ id, hasVideo, hasCover, missingMedia, cost })) },
    {
      sourcePath: `${legacy}/`, sourceLabel: "Old Velmora", databasePath: join(legacy, "velmora.db"),
      items: [
        { id: "old-sunset", hasVideo: true, hasCover: true, missingMedia: 0, cost: 1.5 },
        { id: "old-rain", hasVideo: true, hasCover: false, missingMedia: 0, cost: null },
      ],
      total: 2, alreadyImported: 0, missingMedia: 0,
    },
  );

  const imported = await page.invoke("import_library_records", { path: legacy });
  assert.equal(imported.rejected, undefined, imported.rejected);
  assert.equal(imported.resolved.imported, 2);
  const [sunset] = imported.resolved.tasks;
  // No output folder is set, so the copies go to the default one.
  assert.ok(sunset.outputPath.endsWith("/Imported/旧日落-video.mp4"), sunset.outputPath);
  assert.ok(sunset.thumbnailPath.endsWith("/Imported/旧日落-cover.jpg"), sunset.thumbnailPath);
  assert.ok(!sunset.outputPath.startsWith(legacy), sunset.outputPath);
  assert.equal(readFileSync(sunset.outputPath, "utf8"), "sunset video");
  const again = await page.invoke("import_library_records", { path: legacy });
  assert.deepEqual([again.resolved.imported, again.resolved.skipped], [0, 2]);
  assert.deepEqual(folderBytes(legacy), before, "the legacy folder is unchanged");

  // A new start loads the account's works; the tasks page lists the imported ones.
  await page.close();
  page = await startProgram(driver);
  const ui = pageUi(page);
  await waitFor("the restored account's tasks", async () => {
    const state = await pageStateSnapshot(page).catch(() => undefined);
    return state?.ready && state.userId === USER_ID && state.tasks.length === 2;
  });
  await waitFor("the workspace after the launch screen", () => ui.exists(".vl-toast-viewport"));
  // A first sign-in on this computer asks for the works folder; the tasks page lies behind that question.
  await ui.click("稍后在设置中配置");
  await waitFor("the onboarding closed", async () => !(await ui.exists(".vl-modal")));
  await ui.click("任务");
  const cards = await waitFor("the imported works on the tasks page", async () => {
    const ids = await page.execute(`return [...document.querySelectorAll("[data-task-id]")].map((card) => card.getAttribute("data-task-id") + "|" + card.textContent);`);
    return ids.length === 2 ? ids : undefined;
  });
  assert.ok(cards[0].startsWith("old-sunset|") && cards[0].includes("旧日落"), cards[0]);
  assert.ok(cards[1].startsWith("old-rain|") && cards[1].includes("旧雨夜"), cards[1]);
  await saveWindowScreenshot(page, "library-import-tasks");
});
