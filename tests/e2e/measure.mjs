// Figures of the real program under Xvfb, printed rather than asserted (speed and memory are not pass or fail
// here): the time from process start to the page's first bridge call, a trivial call through the bridge
// against a bare WebKit message round trip in the same page, and the resident memory of the idle program.
//   tests/e2e/run-e2e.sh build/dev/velmora tests/e2e/measure.mjs
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { binary, startDriver, startProgram, workDir } from "./webdriver.mjs";

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Starts the program with its own fresh HOME in this session bus; resolves once its first bridge call arrived.
function launchTraced() {
  const home = mkdtempSync(join(workDir, "measure-"));
  const child = spawn(binary, [], {
    env: { ...process.env, HOME: home, XDG_DATA_HOME: join(home, "data"), XDG_CACHE_HOME: join(home, "cache"),
           VELMORA_STARTUP_TRACE: "1" },
    stdio: ["ignore", "ignore", "pipe"],
  });
  let stderr = "";
  const firstCall = new Promise((resolve, reject) => {
    child.stderr.on("data", (chunk) => {
      stderr += chunk;
      const found = /first bridge call (\d+) ms after process start/.exec(stderr);
      if (found) resolve(Number(found[1]));
    });
    child.on("exit", () => reject(new Error("the program ended before its first bridge call:\n" + stderr)));
  });
  return { child, firstCall };
}

async function stop(child) {
  const ended = new Promise((resolve) => child.once("exit", resolve));
  child.kill("SIGTERM");
  await ended;
}

function processTree(root) {
  const children = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch {
      // the process ended meanwhile
    }
  }
  const all = [root];
  for (let i = 0; i < all.length; i++) all.push(...(children.get(all[i]) ?? []));
  return all;
}

function residentKiB(pid) {
  const status = readFileSync(`/proc/${pid}/status`, "utf8");
  const name = /^Name:\s+(.*)$/m.exec(status)[1];
  return { name, kib: Number(/^VmRSS:\s+(\d+) kB$/m.exec(status)?.[1] ?? 0) };
}

test("start to first bridge call, idle memory", async (t) => {
  // The first start of a session also starts the session's helper services; a desktop has them running.
  const warm = launchTraced();
  await warm.firstCall;
  await stop(warm.child);

  const times = [];
  for (let run = 0; run < 5; run++) {
    const launch = launchTraced();
    times.push(await launch.firstCall);
    if (run < 4) {
      await stop(launch.child);
      continue;
    }
    await sleep(3000);
    const parts = processTree(launch.child.pid).map(residentKiB);
    const total = parts.reduce((sum, part) => sum + part.kib, 0);
    t.diagnostic(`idle resident memory: ${(total / 1024).toFixed(1)} MiB in all (` +
      parts.map((part) => `${part.name} ${(part.kib / 1024).toFixed(1)} MiB`).join(", ") + ")");
    await stop(launch.child);
  }
  t.diagnostic(`process start to first bridge call: median ${median(times)} ms (runs: ${times.join(", ")} ms)`);
});

test("bridge round trip against a bare WebKit message round trip", async (t) => {
  const driver = await startDriver({ VELMORA_BRIDGE_PROBE: "1" });
  const page = await startProgram(driver);
  try {
    // Each kind of call is timed in batches (the page's clock is too coarse for one call), the kinds taking
    // turns, and the median batch kept: other work on the machine then weighs on every kind alike.
    const timings = await page.executeAsync(`const done = arguments[0];
      (async () => {
        const probe = window.webkit.messageHandlers.velmora_probe;
        const kinds = {
          bare: () => probe.postMessage("x"),
          command: () => window.__velmora.invoke("load_platform_session", {}),
          refused: () => window.__velmora.invoke("delete_task", { id: "x" }).catch(() => undefined),
          shell: () => window.__velmora.invoke("plugin:window|is_maximized", {}),
        };
        const samples = Object.fromEntries(Object.keys(kinds).map((kind) => [kind, []]));
        const batch = 25;
        for (let round = 0; round < 44; round++) {
          for (const [kind, call] of Object.entries(kinds)) {
            const start = performance.now();
            for (let i = 0; i < batch; i++) await call();
            if (round >= 4) samples[kind].push((performance.now() - start) / batch);
          }
        }
        const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)] * 1000;
        done(Object.fromEntries(Object.entries(samples).map(([kind, values]) => [kind, median(values)])));
      })().catch((error) => done({ error: String(error) }));`);
    if (timings.error) throw new Error(timings.error);
    const us = (value) => value.toFixed(0) + " µs";
    t.diagnostic(`bare WebKit message round trip: ${us(timings.bare)}`);
    t.diagnostic(`load_platform_session through the bridge: ${us(timings.command)} (${(timings.command / timings.bare).toFixed(2)}x)`);
    t.diagnostic(`delete_task refused at its arguments: ${us(timings.refused)} (${(timings.refused / timings.bare).toFixed(2)}x)`);
    t.diagnostic(`plugin:window|is_maximized: ${us(timings.shell)} (${(timings.shell / timings.bare).toFixed(2)}x)`);
  } finally {
    await page.close().catch(() => undefined);
    await driver.stop();
  }
});
