// The demo platform that scripts/run starts keeps its accounts and sessions in its state file: the demo user
// keeps their id, and a signed-in program stays signed in, across a restart of the fake.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, expect, it } from "vitest";
import { startFakePlatform } from "./fakePlatform";

const folder = mkdtempSync(join(tmpdir(), "velmora-fake-platform-"));
afterAll(() => rmSync(folder, { recursive: true, force: true }));

async function post(url: string, path: string, body: unknown) {
  const response = await fetch(url + path, { method: "POST", headers: { "content-type": "application/json" }, body: JSON.stringify(body) });
  return { status: response.status, body: (await response.json()) as { data?: { session: { refreshToken: string; user: { id: string } } } } };
}

// Two starts of a Node process: more than the default five seconds on a busy machine.
it("keeps its accounts and sessions in the state file between runs", { timeout: 30_000 }, async () => {
  const args = ["--user", "demo:demo-password", "--state-file", join(folder, "platform.json")];
  const first = await startFakePlatform(args);
  const signIn = await post(first.url, "/v1/auth/login", { username: "demo", password: "demo-password", deviceId: "d" });
  await first.stop();

  const second = await startFakePlatform(args);
  try {
    const again = await post(second.url, "/v1/auth/login", { username: "demo", password: "demo-password", deviceId: "d" });
    expect(again.body.data!.session.user.id).toBe(signIn.body.data!.session.user.id);
    const refreshed = await post(second.url, "/v1/auth/refresh", { refreshToken: signIn.body.data!.session.refreshToken, deviceId: "d" });
    expect(refreshed.status).toBe(200);
  } finally {
    await second.stop();
  }
});
