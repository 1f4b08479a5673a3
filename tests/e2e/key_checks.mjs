// Where a service key stored by the program may be found: in the real keyring under its entry, and in no file
// the program or its web view wrote.
import { execFileSync } from "node:child_process";
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";

// The keyring's password of the key of `serviceId` for the platform account `userId`.
export function serviceKeyInKeyring(userId, serviceId) {
  const entry = `vl-ai-service-v1-${Buffer.from(userId).toString("base64url")}-${Buffer.from(serviceId).toString("base64url")}`;
  return execFileSync("secret-tool", ["lookup", "service", "ai.velmora.desktop", "account", entry], { encoding: "utf8" });
}

// The running program and its web view keep writing while a test looks: a file or folder listed a moment ago
// may be gone (WebKit removes its database's -shm file, for one). What vanished holds nothing.
function unlessVanished(read, fallback) {
  try {
    return read();
  } catch (error) {
    if (error.code === "ENOENT") return fallback;
    throw error;
  }
}

// Every file below `folder`, the keyring's own (encrypted) files excepted.
export function filesBelow(folder) {
  const files = [];
  for (const name of unlessVanished(() => readdirSync(folder), [])) {
    const path = join(folder, name);
    const info = statSync(path, { throwIfNoEntry: false });
    if (!info || name === "keyrings") continue;
    if (info.isDirectory()) files.push(...filesBelow(path));
    else if (info.isFile()) files.push(path);
  }
  return files;
}

// Those of `files` whose bytes hold `text`.
export function filesAmongHolding(files, text) {
  return files.filter((path) => unlessVanished(() => readFileSync(path).includes(text), false));
}

// The files below this run's home and XDG folders whose bytes hold `text`.
export function filesHolding(text) {
  const folders = [process.env.XDG_DATA_HOME, process.env.XDG_CONFIG_HOME, process.env.XDG_CACHE_HOME, process.env.HOME];
  return filesAmongHolding(folders.filter(Boolean).flatMap(filesBelow), text);
}
