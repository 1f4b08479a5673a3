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

export interface OpenDialogOptions {
  title?: string;
  defaultPath?: string;
  directory?: boolean;
  multiple?: boolean;
  filters?: DialogFilter[];
}

export interface SaveDialogOptions {
  title?: string;
  // A bare file name, proposed in `startFolder` (else in the folder the system picks).
  defaultPath?: string;
  startFolder?: string;
  filters?: DialogFilter[];
}

// null when the user cancelled; a list when `multiple` was asked for.
export function openDialog(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return invoke("plugin:dialog|open", { ...options });
}

// The paths of the files the user just dropped onto the window (the web view does not tell the page), once;
// empty when the drop carried no files.
export function droppedFiles(): Promise<string[]> {
  return invoke("plugin:drop|files", {});
}

// The returned path is the only kind of path `writeFile` accepts.
export function saveDialog(options: SaveDialogOptions = {}): Promise<string | null> {
  return invoke("plugin:dialog|save", { ...options });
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
