// The fake model services as their own process (tests/fakes/model_services); their first line says where they
// listen. Scripted routes and state go through its /__fake endpoints.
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
  const control = (path, body) =>
    fetch(url + path, { method: "POST", headers: { "content-type": "application/json" }, body: JSON.stringify(body) }).then((r) => r.json());
  return {
    child,
    url,
    script: (route) => control("/__fake/routes", route),
    setState: (state) => control("/__fake/state", state),
    requests: () => fetch(url + "/__fake/requests").then((r) => r.json()),
    stop: () => child.kill("SIGTERM"),
  };
}
