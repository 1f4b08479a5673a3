// The window frame mode, decided once before the page first renders: the page draws its own title bar and
// resize handles where the platform's frame is not wanted (or when previewing that with the address parameter
// "windows-frame-preview"); everywhere else the platform's own frame is used.

export type FrameMode = "custom" | "native";

export const FRAME_PREVIEW_PARAMETER = "windows-frame-preview";

export function frameModeOf(userAgent: string, search: string): FrameMode {
  if (/windows/i.test(userAgent)) return "custom";
  return new URLSearchParams(search).has(FRAME_PREVIEW_PARAMETER) ? "custom" : "native";
}

// Marks the document root; the style sheet and the page read the mode from there.
export function applyFrameMode(mode: FrameMode, root: HTMLElement = document.documentElement): void {
  root.dataset.windowFrame = mode;
  root.style.setProperty("--frame-radius", mode === "custom" ? "24px" : "0px");
}

export function currentFrameMode(root: HTMLElement = document.documentElement): FrameMode {
  return root.dataset.windowFrame === "custom" ? "custom" : "native";
}

export function reflectMaximized(maximized: boolean, root: HTMLElement = document.documentElement): void {
  root.dataset.windowMaximized = maximized ? "true" : "false";
}
