// The layer editor's heavy pixel work in the real window, and a 32 MiB composite over the command bridge and as
// the bodies of requests to the page's own scheme (the editor's route), each with the window's frame times (p95)
// while it runs against the idle frame times of the same run.
// Run: tests/e2e/run-e2e.sh build/dev/velmora bench/layer_editor_window.mjs
import { randomBytes } from "node:crypto";
import { after, before, test } from "node:test";
import { startDriver, startProgram } from "../tests/e2e/webdriver.mjs";

const MEGAPIXELS_16 = [4096, 4096];
const COMPOSITE_BYTES = 32 * 1024 * 1024;

let driver;
let page;

before(async () => {
  driver = await startDriver();
  page = await startProgram(driver);
});

after(async () => {
  await page?.close().catch(() => undefined);
  await driver?.stop();
});

// Frame intervals for two seconds with nothing running, then while `work` (an expression giving a promise) runs;
// p95 of each, in ms. The work is written into the script: the page's policy allows no evaluation of text.
const framesAround = (work) => `
  const done = arguments[0];
  const p95 = (list) => { const s = [...list].sort((a, b) => a - b); return s[Math.min(s.length - 1, Math.floor(s.length * 0.95))] ?? 0; };
  const watch = () => {
    const gaps = [];
    let last = performance.now();
    let on = true;
    const tick = (now) => { gaps.push(now - last); last = now; if (on) requestAnimationFrame(tick); };
    requestAnimationFrame(tick);
    return () => { on = false; return gaps; };
  };
  (async () => {
    // Let what came before settle (a large preparation leaves garbage to collect).
    await new Promise((r) => setTimeout(r, 4000));
    const stopIdle = watch();
    await new Promise((r) => setTimeout(r, 2000));
    const idle = stopIdle();
    const stopBusy = watch();
    const started = performance.now();
    const outcome = await (${work});
    const elapsed = performance.now() - started;
    const busy = stopBusy();
    done({ idleP95: p95(idle), busyP95: p95(busy), busyMax: Math.max(...busy), busyFrames: busy.length, elapsed, outcome });
  })().catch((error) => done({ error: String(error) }));`;

function report(name, result) {
  if (result.error) throw new Error(`${name}: ${result.error}`);
  const ratio = result.busyP95 / result.idleP95;
  console.log(
    `${name}: ${result.elapsed.toFixed(0)} ms; frame p95 idle ${result.idleP95.toFixed(1)} ms, while running ` +
      `${result.busyP95.toFixed(1)} ms (${ratio.toFixed(2)}x over ${result.busyFrames} frames, longest ${result.busyMax.toFixed(0)} ms)` +
      (result.outcome ? `; ${JSON.stringify(result.outcome)}` : ""),
  );
}

test("distance transform and alignment of a 16-megapixel layer in the editor's worker", async () => {
  await page.execute(`window.__velmoraLayerBench.prepare(arguments[0], arguments[1]);`, MEGAPIXELS_16);
  report("16 MP local edit field and merge", await page.executeAsync(framesAround("window.__velmoraLayerBench.run()")));
});

test("a 32 MiB composite through the command bridge", async () => {
  // The command checks the PNG signature; the rest may be anything.
  const bytes = randomBytes(COMPOSITE_BYTES);
  Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]).copy(bytes);
  const dataUrl = "data:image/png;base64," + bytes.toString("base64");
  await page.execute(`window.__benchComposite = arguments[0];`, [dataUrl]);
  report(
    "32 MiB save_canvas_composite_image",
    await page.executeAsync(
      framesAround(`window.__velmora.invoke("save_canvas_composite_image", { dataUrl: window.__benchComposite, name: "bench" })
         .then((reference) => ({ size: reference.size }), (refusal) => ({ refusal: String(refusal) }))`),
    ),
  );
});

test("a 32 MiB composite through the page's own scheme", async () => {
  // Made in the page: the bytes are there before the clock starts, as a rendered composite would be.
  await page.execute(
    `const bytes = new Uint8Array(arguments[0]);
     for (let at = 0; at < bytes.length; at += 65536) crypto.getRandomValues(bytes.subarray(at, at + 65536));
     bytes.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
     window.__benchCompositeBytes = bytes;`,
    [COMPOSITE_BYTES],
  );
  report(
    "32 MiB composite through the page's scheme",
    await page.executeAsync(
      framesAround(`window.__velmoraLayerBench.sendComposite(window.__benchCompositeBytes).catch((refusal) => ({ refusal: String(refusal) }))`),
    ),
  );
});
