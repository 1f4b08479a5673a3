// One typed wrapper per program command the page uses. Views and the state container call these, never the
// bridge directly.

export * from "./commands/session";
export * from "./commands/settings";
export * from "./commands/services";
export * from "./commands/images";
export * from "./commands/projects";
export * from "./commands/media";
export * from "./commands/text";
export * from "./commands/video";
export * from "./commands/events";
export {
  copyMediaReference,
  downloadMediaReferencesArchive,
  downloadTaskCopy,
  exportCanvasProjects,
  importCanvasProjects,
} from "./files";
