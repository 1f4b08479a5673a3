// Page tests read some of the program's own files (fixtures shared with the C++ tests, the command table).
import { readFileSync } from "node:fs";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const repositoryRoot = resolve(dirname(fileURLToPath(import.meta.url)), "../../../..");

export function readRepositoryFile(path: string): string {
  return readFileSync(resolve(repositoryRoot, path), "utf8");
}

export function readRepositoryJson<T>(path: string): T {
  return JSON.parse(readRepositoryFile(path)) as T;
}
