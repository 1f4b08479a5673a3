// The shell's own operations: the window, file dialogs, dropped files, file writes, notifications, the opener and
// restart.

import { invoke, listen, type Unlisten } from "./ipc";

export type ResizeDirection =
  | "North"
  | "South"
  | "West"
  | "East"
  | "NorthWest"
  | "NorthEast"
  | "SouthWest"
  | "SouthEast";

export interface WindowResized {
  width: number;
  height: number;
  maximized: boolean;
}

export const windowOps = {
  isMaximized: () => invoke<boolean>("plugin:window|is_maximized"),
  toggleMaximize: () => invoke<null>("plugin:window|toggle_maximize"),
  minimize: () => invoke<null>("plugin:window|minimize"),
  close: () => invoke<null>("plugin:window|close"),
  startDragging: () => invoke<null>("plugin:window|start_dragging"),
  startResizeDragging: (direction: ResizeDirection) =>
    invoke<null>("plugin:window|start_resize_dragging", { direction }),
  onResized: (handler: (size: WindowResized) => void): Promise<Unlisten> =>
    listen<WindowResized>("window-resized", handler),
};

export interface DialogFilter {
  name: string;
  extensions: string[];
}

// Where a chooser opens: the folder of `defaultPath` when that is a path, else `startFolder`.
interface DialogPlace {
  defaultPath?: string;
  startFolder?: string;
}

export interface OpenDialogOptions extends DialogPlace {
  title?: string;
  directory?: boolean;
  multiple?: boolean;
  filters?: DialogFilter[];
}

export interface SaveDialogOptions extends DialogPlace {
  title?: string;
  // Usually a bare file name, proposed in `startFolder`.
  filters?: DialogFilter[];
}

// The works folder of the current settings (the page state keeps it up to date). A chooser whose caller names
// no folder opens there: left to itself the system would open the program's working directory.
let worksFolder = "";

export function setDialogWorksFolder(folder: string): void {
  worksFolder = folder.trim();
}

export function withStartFolder<Options extends DialogPlace>(options: Options, fallback: string): Options {
  if (options.startFolder?.trim() || !fallback) return options;
  return { ...options, startFolder: fallback };
}

// null when the user cancelled; a list when `multiple` was asked for.
export function openDialog(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return invoke("plugin:dialog|open", { ...withStartFolder(options, worksFolder) });
}

// The paths of the files the user just dropped onto the window (the web view does not tell the page), once;
// empty when the drop carried no files.
export function droppedFiles(): Promise<string[]> {
  return invoke("plugin:drop|files", {});
}

// The returned path is the only kind of path `writeFile` accepts.
export function saveDialog(options: SaveDialogOptions = {}): Promise<string | null> {
  return invoke("plugin:dialog|save", { ...withStartFolder(options, worksFolder) });
}

export function writeFile(path: string, contents: Uint8Array): Promise<null> {
  return invoke("plugin:fs|write_file", { path, contents });
}

export function sendNotification(title: string, body?: string): Promise<null> {
  return invoke("plugin:notification|notify", { title, body });
}

export function openUrl(url: string): Promise<null> {
  return invoke("plugin:opener|open_url", { url });
}

export function revealItemInDir(path: string): Promise<null> {
  return invoke("plugin:opener|reveal_item_in_dir", { path });
}

export function relaunch(): Promise<null> {
  return invoke("plugin:process|restart");
}
