// The canvas's work that goes on whatever page is shown: the projects are loaded and saved on the autosave
// rhythm, and every change of the task list writes finished videos into the projects whose output nodes follow
// them. Mounted once beside the workspace; it draws nothing.

import { useEffect } from "react";
import { useApp } from "../../state/AppProvider";
import { localStore } from "../../state/webStorage";
import { canvasProjects } from "./canvasProjects";
import { attachAutosave, programProjectBridge } from "./projectList";

export function CanvasFollowUp() {
  const { tasks, notify, settings } = useApp();
  const projects = canvasProjects({ bridge: programProjectBridge, storage: localStore(), notify });
  const interval = settings.canvasAutoSaveIntervalSeconds;
  useEffect(() => {
    void projects.start();
    return attachAutosave(projects.list, interval);
  }, [projects, interval]);
  useEffect(() => projects.followTasks(tasks), [projects, tasks]);
  return null;
}
