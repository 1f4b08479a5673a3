// The program's updater and its version, over the shell's own operations. The program checks the feed,
// downloads, verifies the signature and installs; the page only asks and shows the progress.

import { invoke, listen } from "./ipc";

// A newer version the feed offers, held by the program until it is installed or released.
export interface PendingUpdate {
  rid: number;
  currentVersion: string;
  version: string;
  date: string | null;
  body: string;
  rawJson: Record<string, unknown>;
}

export type UpdateProgressEvent =
  | { event: "Started"; data: { contentLength: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished"; data: Record<string, never> };

const PROGRESS_EVENT = "updater-download-progress";

export function checkForUpdate(headers: Record<string, string>, timeoutMs: number): Promise<PendingUpdate | null> {
  return invoke<PendingUpdate | null>("plugin:updater|check", { headers, timeout: timeoutMs });
}

// Resolves once the package is downloaded, verified and installed.
export async function downloadAndInstall(
  update: Pick<PendingUpdate, "rid">,
  onProgress: (event: UpdateProgressEvent) => void,
): Promise<void> {
  const stop = await listen<UpdateProgressEvent & { rid: number }>(PROGRESS_EVENT, ({ rid, ...event }) => {
    if (rid === update.rid) onProgress(event as UpdateProgressEvent);
  });
  try {
    await invoke<null>("plugin:updater|download_and_install", { rid: update.rid });
  } finally {
    stop();
  }
}

export async function releaseUpdate(update: Pick<PendingUpdate, "rid">): Promise<void> {
  await invoke<null>("plugin:updater|release", { rid: update.rid });
}

export function programVersion(): Promise<string> {
  return invoke<string>("plugin:app|version");
}
