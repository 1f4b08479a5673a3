// The sidebar's recycle bin button opens the canvas page's recycle bin, also when the canvas page mounts only
// after the request: the flag in local storage waits for it.

import { removeStored, writeStoredText } from "../../state/webStorage";
import { CANVAS_RECYCLE_BIN_KEY, OPEN_CANVAS_RECYCLE_BIN_EVENT } from "./navigation";

export function openCanvasRecycleBin(
  page: string,
  setPage: (page: string) => boolean,
  storage: Storage | undefined,
  target: Window = window,
): void {
  const raise = () => target.dispatchEvent(new CustomEvent(OPEN_CANVAS_RECYCLE_BIN_EVENT));
  if (page === "canvas") {
    removeStored(storage, CANVAS_RECYCLE_BIN_KEY);
    raise();
    return;
  }
  writeStoredText(storage, CANVAS_RECYCLE_BIN_KEY, "1");
  setPage("canvas");
  setTimeout(raise, 0);
}
