// The scan for a key in the run's files meets files the program removes meanwhile.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";
import { filesAmongHolding, filesBelow } from "./key_checks.mjs";

test("a file or folder that vanishes between listing and reading is skipped", (t) => {
  const folder = mkdtempSync(join(tmpdir(), "velmora-key-checks-"));
  t.after(() => rmSync(folder, { recursive: true, force: true }));
  mkdirSync(join(folder, "webview"));
  writeFileSync(join(folder, "kept.txt"), "sk-secret");
  writeFileSync(join(folder, "webview", "db-shm"), "sk-secret");

  const listed = filesBelow(folder);
  assert.deepEqual(listed.sort(), [join(folder, "kept.txt"), join(folder, "webview", "db-shm")]);
  rmSync(join(folder, "webview"), { recursive: true });

  assert.deepEqual(filesAmongHolding(listed, "sk-secret"), [join(folder, "kept.txt")]);
  assert.deepEqual(filesBelow(join(folder, "webview")), []);
});
