// The editor's projects in the page: read from page storage at once, merged with the program's list, kept in
// page storage on every change, saved to the program on the autosave timer, and undone and redone.

import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import {
  deleteVideoEditProject,
  loadVideoEditProjects,
  saveVideoEditProject,
} from "../../bridge/commands/projects";
import { errorText } from "../../lib/errorText";
import { useApp } from "../../state/AppProvider";
import { localStore, readStoredJson, readStoredText, writeStoredJson, writeStoredText } from "../../state/webStorage";
import { EMPTY_HISTORY, recordChange, stepHistory, type EditorHistory } from "./editorHistory";
import { mergeProjects, normalizeProject, normalizeProjectList, randomId, type VideoEditProject } from "./editorProject";

export const PROJECTS_KEY = "vl-video-editor-projects";
export const ACTIVE_PROJECT_KEY = "vl-video-editor-active-project";

export type SaveState = "正在保存" | "已保存" | "保存失败" | "等待自动保存";

export function autosaveSeconds(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) ? Math.min(3600, Math.max(10, value)) : 60;
}

const nowText = () => new Date().toISOString();

export function useEditorProjects() {
  const { notify, settings } = useApp();
  const [projects, setProjects] = useState<VideoEditProject[]>(() =>
    normalizeProjectList(readStoredJson(localStore(), PROJECTS_KEY), randomId, nowText()),
  );
  const [activeId, setActiveId] = useState<string>(() => readStoredText(localStore(), ACTIVE_PROJECT_KEY) ?? "");
  const [history, setHistory] = useState<EditorHistory>(EMPTY_HISTORY);
  const [saveState, setSaveState] = useState<SaveState>("已保存");
  const dirty = useRef(new Set<string>());
  // What the last render showed, or what `store` wrote since: async loads merge into the newest list.
  const latest = useRef(projects);
  useLayoutEffect(() => {
    latest.current = projects;
  }, [projects]);

  const active = projects.find((project) => project.id === activeId) ?? projects[0];

  const store = useCallback((next: VideoEditProject[]) => {
    latest.current = next;
    setProjects(next);
    writeStoredJson(localStore(), PROJECTS_KEY, next);
  }, []);

  useEffect(() => {
    let live = true;
    loadVideoEditProjects()
      .then((stored) => {
        if (!live) return;
        const now = nowText();
        const readable = stored.map((p) => normalizeProject(p, randomId, now)).filter((p): p is VideoEditProject => !!p);
        store(mergeProjects(latest.current, readable));
      })
      .catch((error) => notify("error", "无法读取剪辑项目", errorText(error)));
    return () => {
      live = false;
    };
  }, [notify, store]);

  useEffect(() => writeStoredText(localStore(), ACTIVE_PROJECT_KEY, active.id), [active.id]);

  const saveDirty = useCallback(async () => {
    const ids = [...dirty.current];
    if (ids.length === 0) return;
    setSaveState("正在保存");
    // The marks go before the copies are sent: an edit made while a save is under way marks its project again,
    // and the next save sends it.
    ids.forEach((id) => dirty.current.delete(id));
    try {
      for (const id of ids) {
        const project = latest.current.find((p) => p.id === id);
        if (project) await saveVideoEditProject(project);
      }
      setSaveState(dirty.current.size > 0 ? "等待自动保存" : "已保存");
    } catch (error) {
      ids.forEach((id) => dirty.current.add(id));
      setSaveState("保存失败");
      notify("error", "剪辑项目保存失败", errorText(error));
    }
  }, [notify]);

  const interval = autosaveSeconds(settings.canvasAutoSaveIntervalSeconds);
  useEffect(() => {
    const timer = window.setInterval(() => void saveDirty(), interval * 1000);
    return () => window.clearInterval(timer);
  }, [interval, saveDirty]);
  useEffect(() => () => void saveDirty(), [saveDirty]);

  const markDirty = (id: string) => {
    dirty.current.add(id);
    setSaveState("等待自动保存");
  };

  // One undoable change of the open project.
  const change = useCallback(
    (edit: (project: VideoEditProject) => VideoEditProject) => {
      const current = latest.current.find((p) => p.id === active.id);
      if (!current) return;
      const next = edit(current);
      if (next === current) return;
      setHistory((h) => recordChange(h, current));
      store(latest.current.map((p) => (p.id === current.id ? { ...next, updatedAt: nowText() } : p)));
      markDirty(current.id);
    },
    [active.id, store],
  );

  // A drag shows each position without a history entry and records its starting state once, when it ends.
  const showDrag = (next: VideoEditProject) => {
    store(latest.current.map((p) => (p.id === next.id ? { ...next, updatedAt: nowText() } : p)));
  };
  const endDrag = (before: VideoEditProject) => {
    setHistory((h) => recordChange(h, before));
    markDirty(before.id);
  };

  const step = (direction: "undo" | "redo") => {
    const stepped = stepHistory(history, active, direction, nowText());
    if (!stepped) return;
    setHistory(stepped.history);
    store(latest.current.map((p) => (p.id === active.id ? stepped.project : p)));
    markDirty(active.id);
  };

  const open = (id: string) => {
    setActiveId(id);
    setHistory(EMPTY_HISTORY);
  };

  const addProject = (project: VideoEditProject) => {
    store([project, ...latest.current]);
    markDirty(project.id);
    open(project.id);
  };

  const removeProject = (remaining: VideoEditProject[], id: string) => {
    store(remaining);
    dirty.current.delete(id);
    open(remaining[0].id);
    deleteVideoEditProject(id).catch(() => {});
  };

  return {
    projects,
    active,
    saveState,
    canUndo: history.undo.length > 0,
    canRedo: history.redo.length > 0,
    change,
    showDrag,
    endDrag,
    undo: () => step("undo"),
    redo: () => step("redo"),
    open,
    addProject,
    removeProject,
    saveNow: saveDirty,
  };
}
