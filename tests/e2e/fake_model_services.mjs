// The fake model services as their own process for an end-to-end suite; their first line says where they listen.
import { spawn } from "node:child_process";
import { createInterface } from "node:readline";

export async function startFakeModelServices(binary, key) {
  const child = spawn(binary, ["--key", key], { stdio: ["ignore", "pipe", "inherit"] });
  const [line] = await Promise.race([
    (async () => {
      for await (const first of createInterface({ input: child.stdout })) return [first];
      return [];
    })(),
    new Promise((_, reject) => setTimeout(() => reject(new Error("the fake model services did not start")), 10000)),
  ]);
  const url = JSON.parse(line).url;
  return {
    child,
    url,
    // A POST to the control API (/__fake/state, /__fake/routes, ...).
    control: (path, body) =>
      fetch(url + path, { method: "POST", headers: { "content-type": "application/json" }, body: JSON.stringify(body) }).then((r) => r.json()),
    requests: () => fetch(url + "/__fake/requests").then((r) => r.json()),
  };
}
