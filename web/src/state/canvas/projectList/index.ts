// The canvas project list for the canvas page. The page helper mounts its views over this API:
//
//   const list = new CanvasProjectList({ bridge: programProjectBridge, storage: localStorage, notify, emit });
//   await list.start();                       // merge stored projects, purge the bin (call once)
//   const detach = attachAutosave(list, settings.canvasAutoSaveIntervalSeconds);   // detach() when the view closes
//   list.subscribe(render); list.state()      // { projects (newest first), bin, activeId, loaded }
//   list.update(project)                      // every canvas change (marks the project dirty)
//   list.open(id) / create() / duplicate(id) / rename(id, text) -> false when the name is empty
//   moveToBinConfirmation(name) then list.moveToBin(id)
//   list.restore(id) / deleteForGoodConfirmation(name) then list.deleteForGood(id)
//   remainingLabel(entry, now) for each bin entry; the page event OPEN_BIN_EVENT opens the bin
//   list.exportAll() / list.importPackage()   // dialogs, calls and notices included
//
// Notices go through `notify(tone, title, message)` with the texts of each operation; failures never throw.

import { deleteCanvasProject, loadCanvasProjects, saveCanvasProject } from "../../../bridge/commands/projects";
import { exportCanvasProjects, importCanvasProjects } from "../../../bridge/files";
import type { JsonValue } from "../../../bridge/workRecords";
import type { ProjectBridge } from "./projectList";

export * from "./projects";
export * from "./recycleBin";
export * from "./projectList";
export * from "./autosave";

export const programProjectBridge: ProjectBridge = {
  load: () => loadCanvasProjects<unknown>(),
  save: (project) => saveCanvasProject<unknown>(project),
  remove: (id) => deleteCanvasProject(id),
  exportPackage: (projects) => // The projects are plain JSON: the list builds them from JSON and the canvas views keep them so.
    exportCanvasProjects(projects as unknown as JsonValue[]),
  importPackage: () => importCanvasProjects<unknown>(),
};
