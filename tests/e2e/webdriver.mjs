// A small WebDriver client over plain HTTP, and the start of WebKitWebDriver and of the program under it.
import { spawn } from "node:child_process";
import { mkdirSync } from "node:fs";
import { createServer } from "node:net";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

export const binary = process.env.VELMORA_BINARY;
// HOME is a temporary folder of this run (see run-e2e.sh); test files go beside the program's own.
export const workDir = join(process.env.HOME, "e2e");
mkdirSync(workDir, { recursive: true });

async function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function request(base, method, path, body) {
  const response = await fetch(base + path, {
    method,
    // A program that cannot start must fail the test, not hang it.
    signal: AbortSignal.timeout(30000),
    headers: body === undefined ? {} : { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const answer = await response.json();
  if (!response.ok) {
    const { error, message } = answer.value ?? {};
    throw new Error(`WebDriver ${method} ${path}: ${error}: ${message}`);
  }
  return answer.value;
}

// The programs a run starts talk to the platform a test hands them, a fake it started on a free port
// (platformAt), else to an address where nothing listens: never to the build's fixed address, where
// `scripts/run` keeps its fake platform, nor to another run's fake. A test build honours the address (see
// built_in_addresses.h).
process.env.VELMORA_TEST_PLATFORM_BASE_URL = `http://127.0.0.1:${await freePort()}`;
export const platformAt = (platform) => ({ VELMORA_TEST_PLATFORM_BASE_URL: platform.url });

// WebKitWebDriver on a loopback port; stop() ends it.
// With `keepLog`, what the driver and the program write on standard error is also kept for `log()`.
export async function startDriver(env = {}, { keepLog = false } = {}) {
  const port = await freePort();
  const driver = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
    env: { ...process.env, ...env },
    stdio: ["ignore", "ignore", keepLog ? "pipe" : "inherit"],
  });
  let log = "";
  driver.stderr?.on("data", (chunk) => {
    log += chunk;
    process.stderr.write(chunk);
  });
  const base = `http://127.0.0.1:${port}`;
  for (let attempt = 0; ; attempt++) {
    try {
      const status = await request(base, "GET", "/status");
      if (status.ready !== undefined) break;
    } catch (error) {
      if (attempt > 100) throw new Error("WebKitWebDriver did not start: " + error.message);
      await sleep(50);
    }
  }
  return {
    base,
    pid: driver.pid,
    log: () => log,
    async stop() {
      driver.kill("SIGTERM");
      await new Promise((resolve) => (driver.exitCode !== null ? resolve() : driver.once("exit", resolve)));
      driver.stderr?.destroy();
    },
  };
}

// One run of the program, driven through the window's page.
export async function startProgram(driver) {
  const capabilities = {
    alwaysMatch: {
      browserName: "velmora",
      "webkitgtk:browserOptions": { binary, args: ["--automation"] },
    },
  };
  const { sessionId } = await request(driver.base, "POST", "/session", { capabilities });
  const path = `/session/${sessionId}`;
  const session = {
    // Runs `body` (a function body) in the page; `arguments` holds args, the last one is the callback.
    executeAsync: (body, args = []) => request(driver.base, "POST", `${path}/execute/async`, { script: body, args }),
    execute: (body, args = []) => request(driver.base, "POST", `${path}/execute/sync`, { script: body, args }),
    url: () => request(driver.base, "GET", `${path}/url`),
    setWindowRect: (rect) => request(driver.base, "POST", `${path}/window/rect`, rect),
    screenshot: () => request(driver.base, "GET", `${path}/screenshot`),
    // Input the way a user gives it (pointer moves, presses), hit-tested by the window like real input.
    performActions: (actions) => request(driver.base, "POST", `${path}/actions`, { actions }),
    // Ends the session: the driver closes the window and the program ends with it.
    close: () => request(driver.base, "DELETE", path),
    // Clicks the element as a user does, with real input events, so the page counts it as the user's own.
    clickElement: async (selector) => {
      const element = await request(driver.base, "POST", `${path}/element`, { using: "css selector", value: selector });
      return request(driver.base, "POST", `${path}/element/${Object.values(element)[0]}/click`, {});
    },
    // The text of the open JavaScript dialog ("beforeunload" included); throws "no such alert" when none is open.
    alertText: () => request(driver.base, "GET", `${path}/alert/text`),
    dismissAlert: () => request(driver.base, "POST", `${path}/alert/dismiss`, {}),
    acceptAlert: () => request(driver.base, "POST", `${path}/alert/accept`, {}),
    // Calls the bridge and answers {resolved} or {rejected}, keeping the rejection exactly as the page sees it.
    invoke: (cmd, args) =>
      request(driver.base, "POST", `${path}/execute/async`, {
        script: `const [cmd, args, done] = arguments;
          window.__velmora.invoke(cmd, args).then(
            (value) => done({ resolved: value === undefined ? "undefined" : value }),
            (value) => done({ rejected: value, kind: typeof value, isError: value instanceof Error }));`,
        args: [cmd, args],
      }),
  };
  await waitForPage(session);
  return session;
}

// The page has rendered and the bridge is there.
export async function waitForPage(session, timeoutMs = 20000) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    const ready = await session.execute(
      `return document.title === "Velmora AI" && !!document.querySelector("#root > *") &&
        typeof (window.__velmora && window.__velmora.invoke) === "function";`,
    );
    if (ready) return;
    await sleep(50);
  }
  throw new Error("the page did not show within " + timeoutMs + " ms");
}
