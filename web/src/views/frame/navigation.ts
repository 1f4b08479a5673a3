// The pages of the workspace and how the sidebar and the crumb name them.

export interface NavigationEntry {
  id: string;
  label: string;
}

export const NAVIGATION: readonly NavigationEntry[] = [
  { id: "create", label: "视频创作" },
  { id: "canvas", label: "无限画布" },
  { id: "layerEditor", label: "图层编辑" },
  { id: "editor", label: "剪辑" },
  { id: "tasks", label: "任务" },
  { id: "library", label: "作品库" },
];

export const SETTINGS_PAGE = "settings";
export const SETTINGS_LABEL = "设置";

// The crumb's last part: the page's label, or "设置" for a page without a sidebar entry.
export function pageLabel(page: string): string {
  return NAVIGATION.find((entry) => entry.id === page)?.label ?? SETTINGS_LABEL;
}

// The pages whose main stage is laid out edge to edge.
export function wideStage(page: string): boolean {
  return page === "library" || page === "layerEditor";
}

export const SIDEBAR_COLLAPSED_KEY = "vl-sidebar-collapsed";
export const CANVAS_RECYCLE_BIN_KEY = "vl-open-canvas-recycle-bin";
export const OPEN_CANVAS_RECYCLE_BIN_EVENT = "velmora:open-canvas-recycle-bin";
