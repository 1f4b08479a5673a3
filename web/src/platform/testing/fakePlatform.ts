// The fake platform service (tests/fakes/platform) started as its own process for page tests, reached over
// real HTTP on the loopback interface.
import { spawn } from "node:child_process";
import { createInterface } from "node:readline";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const serverPath = resolve(dirname(fileURLToPath(import.meta.url)), "../../../../tests/fakes/platform/server.mjs");

export interface RecordedRequest {
  method: string;
  path: string;
  query: string;
  headers: Record<string, string>;
  body: unknown;
}

export interface FakePlatform {
  url: string;
  control<T = unknown>(method: string, path: string, body?: unknown): Promise<T>;
  // The recorded requests to the platform's own endpoints, oldest first.
  requests(): Promise<RecordedRequest[]>;
  stop(): Promise<void>;
}

export async function startFakePlatform(args: string[] = []): Promise<FakePlatform> {
  const child = spawn(process.execPath, [serverPath, "--port", "0", ...args], { stdio: ["ignore", "pipe", "inherit"] });
  const firstLine = await new Promise<string>((resolveLine, reject) => {
    const lines = createInterface({ input: child.stdout! });
    lines.once("line", resolveLine);
    child.once("exit", (code) => reject(new Error(`the fake platform exited with ${code}`)));
  });
  const { url } = JSON.parse(firstLine) as { url: string };
  const control = async <T>(method: string, path: string, body?: unknown): Promise<T> => {
    const response = await fetch(url + path, { method, body: body === undefined ? undefined : JSON.stringify(body) });
    if (!response.ok) throw new Error(`${method} ${path}: ${response.status}`);
    return (await response.json()) as T;
  };
  return {
    url,
    control,
    requests: () => control<RecordedRequest[]>("GET", "/__fake/requests"),
    stop: () =>
      new Promise<void>((done) => {
        child.once("exit", () => done());
        child.kill("SIGTERM");
      }),
  };
}
