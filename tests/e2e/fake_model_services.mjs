// The fake model services in a process of their own, for suites that drive the program against them. The fake
// prints its address as JSON on its first line.
import { spawn } from "node:child_process";
import { createInterface } from "node:readline";

export const fakeServicesBinary = process.env.VELMORA_FAKE_MODEL_SERVICES;

export async function startFakeModelServices(key) {
  const child = spawn(fakeServicesBinary, ["--key", key], { stdio: ["ignore", "pipe", "inherit"] });
  const firstLine = (async () => {
    for await (const line of createInterface({ input: child.stdout })) return line;
    throw new Error("the fake model services ended before they started");
  })();
  const timeout = new Promise((_, reject) =>
    setTimeout(() => reject(new Error("the fake model services did not start")), 10000));
  const url = JSON.parse(await Promise.race([firstLine, timeout])).url;
  return {
    url,
    stop: () => child.kill("SIGTERM"),
    steer: (state) => fetch(url + "/__fake/state", { method: "POST", body: JSON.stringify(state) }),
    // A POST to any part of the control API (/__fake/state, /__fake/routes, ...), answered as JSON.
    control: (path, body) =>
      fetch(url + path, { method: "POST", headers: { "content-type": "application/json" }, body: JSON.stringify(body) }).then((r) => r.json()),
    requests: async () => (await fetch(url + "/__fake/requests")).json(),
  };
}
