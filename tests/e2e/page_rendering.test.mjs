// The page as a user meets it: its Chinese text drawn in the stylesheet's own font (not as empty boxes), an
// H.264/AAC video, made here, played through the program's media server, and a page process that dies taking
// the user back where they were.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { inPageState } from "./page_state_hooks.mjs";
import { waitFor } from "./page_ui.mjs";
import { startDriver, startProgram } from "./webdriver.mjs";

let driver;
let page;

before(async () => {
  driver = await startDriver({}, { keepLog: true });
  page = await startProgram(driver);
});

after(async () => {
  await page?.close().catch(() => undefined);
  await driver?.stop();
});

test("the page's main font is installed and draws distinct Chinese glyphs", async () => {
  const drawn = await page.execute(`
    const families = getComputedStyle(document.documentElement).fontFamily;
    const main = families.split(",")[0].trim().replace(/^["']|["']$/g, "");
    const canvas = document.createElement("canvas");
    canvas.width = canvas.height = 64;
    const context = canvas.getContext("2d", { willReadFrequently: true });
    // A font that is not there falls back to the next one, so it measures exactly like that fallback alone.
    const sample = "mmmmmmmmmmlli 字体测试";
    const width = (font) => { context.font = font; return context.measureText(sample).width; };
    const installed = ["monospace", "serif"].some((fallback) => width('48px "' + main + '", ' + fallback) !== width("48px " + fallback));
    // Without a font for them, every Chinese character becomes the same box.
    const glyph = (character) => {
      context.clearRect(0, 0, 64, 64);
      context.font = "48px " + families;
      context.textBaseline = "top";
      context.fillText(character, 8, 8);
      return context.getImageData(0, 0, 64, 64).data;
    };
    const first = glyph("中");
    const second = glyph("文");
    return {
      main,
      installed,
      inked: first.some((value) => value !== 0),
      distinct: first.some((value, i) => value !== second[i]),
    };`);
  assert.deepEqual(drawn, { main: "Noto Sans CJK SC", installed: true, inked: true, distinct: true });
});

test("an H.264/AAC video from the media server loads fully and plays", async () => {
  // The media library folder is one the media server may serve from.
  const folder = join(process.env.XDG_DATA_HOME, "ai.velmora.desktop", "media-library");
  mkdirSync(folder, { recursive: true });
  const clip = join(folder, "测试 clip.mp4");
  execFileSync("ffmpeg", [
    "-v", "error", "-y",
    "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=2",
    "-f", "lavfi", "-i", "sine=frequency=440:duration=2",
    "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-movflags", "+faststart", "-shortest", clip,
  ]);

  const played = await page.executeAsync(`
    const [path, done] = arguments;
    const video = document.createElement("video");
    video.muted = true;
    video.preload = "auto";
    let timer;
    const finish = (outcome) => {
      clearInterval(timer);
      done({ ...outcome, readyState: video.readyState, width: video.videoWidth, height: video.videoHeight });
    };
    const deadline = Date.now() + 20000;
    video.addEventListener("error", () => finish({ error: video.error ? video.error.code : "unknown" }));
    timer = setInterval(() => {
      if (video.readyState === 4 && video.currentTime > 0.2) finish({ playing: true });
      else if (Date.now() > deadline) finish({ timedOut: true });
    }, 50);
    video.src = window.__velmora.mediaBase + "/" + path.split("/").filter(Boolean).map(encodeURIComponent).join("/");
    document.body.appendChild(video);
    video.play().catch((error) => finish({ refused: String(error) }));`,
    [clip],
  );
  assert.deepEqual(played, { playing: true, readyState: 4, width: 320, height: 240 });
});

// The processes named `prefix...` below `root`, however deep: the program below the driver, its page processes.
function processesBelow(root, prefix) {
  const parents = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const name = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      parents.set(Number(entry), { name, parent });
    } catch {
      // gone meanwhile
    }
  }
  const below = (pid) => {
    for (let at = parents.get(pid)?.parent; at; at = parents.get(at)?.parent) if (at === root) return true;
    return false;
  };
  return [...parents].filter(([pid, { name }]) => name.startsWith(prefix) && below(pid)).map(([pid]) => pid);
}

// WebDriver ends its session when the page process dies, so what follows is read from the program's log; the page's
// own part (going to the page the address names, the notice) is the state container's, tested with Vitest.
test("a page process that dies is loaded again at the page the user was on", async () => {
  assert.deepEqual((await inPageState(page, "setPage", "library")).value, true);
  await waitFor("the address to name the page", async () => (await page.url()) === "velmora://app/#library");
  const before = processesBelow(driver.pid, "WebKitWebProces");
  assert.ok(before.length > 0, "the program has a page process");
  for (const pid of before) process.kill(pid, "SIGKILL");

  await waitFor("the reload", () => driver.log().includes("reloading the page at velmora://app/?recovered#library"));
  await waitFor("a new page process", () => {
    const now = processesBelow(driver.pid, "WebKitWebProces");
    return now.length > 0 && now.every((pid) => !before.includes(pid));
  });
  // The driver dropped its session with the page but leaves the program running: it is ended here.
  page = undefined;
  for (const pid of processesBelow(driver.pid, "velmora")) process.kill(pid, "SIGTERM");
});
