// Starts of the real program without a driver, each with its own HOME and its own session bus.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { chmodSync, mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { binary, workDir } from "./webdriver.mjs";

// A fresh HOME with its XDG folders (the runtime folder too, so no daemon of another start is found there).
function userEnvironment(home) {
  const runtime = join(home, "runtime");
  mkdirSync(runtime);
  chmodSync(runtime, 0o700);
  return {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: join(home, ".local/share"),
    XDG_CONFIG_HOME: join(home, ".config"),
    XDG_CACHE_HOME: join(home, ".cache"),
    XDG_RUNTIME_DIR: runtime,
  };
}

// The program started in a session bus of its own.
function launch(home) {
  return spawn("dbus-run-session", ["--", binary], { env: userEnvironment(home), stdio: ["ignore", "ignore", "pipe"] });
}

function freshHome() {
  return mkdtempSync(join(workDir, "home-"));
}

function outcome(child) {
  let stderr = "";
  child.stderr.on("data", (chunk) => (stderr += chunk));
  return new Promise((resolve) => child.on("exit", (code) => resolve({ code, stderr })));
}

test("a data folder path taken by a plain file stops the start with status 101", async () => {
  const home = freshHome();
  mkdirSync(join(home, ".local/share"), { recursive: true });
  writeFileSync(join(home, ".local/share/ai.velmora.desktop"), "not a folder");
  const { code, stderr } = await outcome(launch(home));
  assert.equal(code, 101);
  assert.match(stderr, /Velmora AI failed to start: .*Not a directory/);
});

test("a second start for the same user shows the running window instead of running twice", async () => {
  const home = freshHome();
  // Both starts share one session bus, as two starts in one desktop session do.
  const env = { ...userEnvironment(home), VELMORA_STARTUP_TRACE: "1" };
  const script = `
    "$0" & first=$!
    for i in $(seq 1 200); do grep -q "first bridge call" "$1" 2>/dev/null && break; sleep 0.05; done
    timeout 15 "$0" 2>/dev/null; echo "second=$?"
    kill -0 "$first" && echo "first-running"
    kill "$first"; wait "$first" 2>/dev/null; true`;
  const traceFile = join(home, "trace.log");
  const child = spawn("dbus-run-session", ["--", "bash", "-c", `exec 2>>"${traceFile}"; ${script}`, binary, traceFile], {
    env,
    stdio: ["ignore", "pipe", "inherit"],
  });
  let stdout = "";
  child.stdout.on("data", (chunk) => (stdout += chunk));
  await new Promise((resolve) => child.on("exit", resolve));
  assert.match(stdout, /second=0/);
  assert.match(stdout, /first-running/);
});
