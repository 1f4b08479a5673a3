// Local images, videos and audio reach the page through the program's loopback media server: the web view's
// media player cannot read the program's own scheme.

import { desktopBridge } from "./ipc";

// The URL of a local file for <img>, <video> and <audio>: the server's prefix, then the absolute path with each
// name percent-encoded. Without the desktop program there is no server, and the path is returned unchanged.
export function localMediaUrl(path: string): string {
  const bridge = desktopBridge();
  if (!bridge?.mediaBase) return path;
  const names = path.split("/").filter((name) => name.length > 0);
  return bridge.mediaBase + "/" + names.map(encodeURIComponent).join("/");
}
