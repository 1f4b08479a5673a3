// The canvas's work that goes on whatever page is shown: the projects are loaded and saved on the autosave
// rhythm, and every change of the task list (and the first load) writes finished videos into the projects
// whose output nodes follow them. Mounted once beside the workspace; it draws nothing.

import { useEffect, useSyncExternalStore } from "react";
import { useApp } from "../../state/AppProvider";
import { useCanvasStore } from "../../state/canvas/canvasStoreContext";
import { attachAutosave } from "../../state/canvas/projectList";
import { writeFinishedTasks } from "./followTasks";

export function CanvasFollowUp() {
  const { tasks, settings } = useApp();
  const store = useCanvasStore();
  const loaded = useSyncExternalStore(store.subscribe, () => store.snapshot().loaded);
  const interval = settings.canvasAutoSaveIntervalSeconds;
  useEffect(() => {
    void store.start();
    return attachAutosave(store.list, interval);
  }, [store, interval]);
  useEffect(() => {
    if (loaded) writeFinishedTasks(store, tasks);
  }, [store, tasks, loaded]);
  return null;
}
