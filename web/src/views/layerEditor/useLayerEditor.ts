// The editor's live state: the history of the composition, the loaded pictures, and what the editor shows besides
// them (the reducer of layerView: tool, selection, AI target, running operation, message, crop frame, stage view).
// Views read it and call its actions.

import { useCallback, useEffect, useMemo, useReducer, useRef, useState } from "react";
import { useLatest } from "../../ui/useLatest";
import type { MediaReference } from "../../bridge/workRecords";
import { useApp } from "../../state/AppProvider";
import { errorText } from "../../lib/errorText";
import { readStoredJson, removeStored, writeStoredJson } from "../../state/webStorage";
import {
  anyVisible,
  commit,
  COMPLETE_EVENT,
  cropComposition,
  doodleLayer,
  imageLayer,
  insertAbove,
  loadComposition,
  MAX_LAYERS,
  newId,
  readTarget,
  redo,
  RESULT_KEY,
  startHistory,
  TARGET_KEY,
  undo,
  type Composition,
  type EditorTarget,
  type History,
} from "./composition";
import { compositionActions } from "./compositionActions";
import { FITTED } from "./stageView";
import { FRESH_VIEW, layerViewReducer, type LayerView, type LayerViewAction, type Tool } from "./layerView";
import { loadPicture, saveCanvasPng } from "./pictures";
import { renderComposition, naturalSize } from "./render";
import { exportComposition, finishName, type ExportFormat } from "./exporting";
import type { Rect } from "./pixels";

export type { AiTarget, Tone, Tool } from "./layerView";

type Pictures = Map<string, HTMLImageElement | HTMLCanvasElement>;

// Each part of the view set as it is, for the panels; the steps that change several parts together go through the
// reducer's own actions.
function viewSetters(dispatch: (action: LayerViewAction) => void) {
  const set = <K extends keyof LayerView>(field: K) => (value: LayerView[K]) => dispatch({ kind: "set", field, value } as LayerViewAction);
  return {
    setSelectedId: set("selectedId"),
    setPickedIds: set("pickedIds"),
    setTool: set("tool"),
    setAiTarget: set("aiTarget"),
    setBusy: set("busy"),
    setMessage: set("message"),
    setCropFrame: set("cropFrame"),
    setCropRatio: set("cropRatio"),
    setPan: set("pan"),
    setGuidesShown: set("guidesShown"),
    setSpaceHeld: set("spaceHeld"),
  };
}

function storage(): Storage | undefined {
  return typeof window === "undefined" ? undefined : window.localStorage;
}

export function useLayerEditor() {
  const app = useApp();
  const [target, setTarget] = useState<EditorTarget | null>(() => readTarget(readStoredJson(storage(), TARGET_KEY)));
  const [history, setHistory] = useState<History | null>(null);
  const [pictures, setPictures] = useState<Pictures>(new Map());
  const [view, dispatch] = useReducer(layerViewReducer, FRESH_VIEW);
  const { busy } = view;
  const setters = useMemo(() => viewSetters(dispatch), []);
  const { setSelectedId, setMessage } = setters;
  const historyRef = useLatest(history);
  const open = useRef(true);
  useEffect(() => () => void (open.current = false), []);

  // Reads the target the canvas wrote and the pictures its layers show.
  useEffect(() => {
    if (!target) return;
    let cancelled = false;
    void (async () => {
      try {
        const saved = target.composition ? loadComposition(target.composition) : null;
        const loaded: Pictures = new Map();
        if (saved && saved.layers.length > 0) {
          for (const layer of saved.layers) if (!loaded.has(layer.reference.path)) loaded.set(layer.reference.path, await loadPicture(layer.reference));
          if (cancelled) return;
          setPictures(loaded);
          setHistory(startHistory(saved));
          setSelectedId(saved.layers[saved.layers.length - 1].id);
          return;
        }
        const picture = await loadPicture(target.reference);
        if (cancelled) return;
        const { width, height } = naturalSize(picture);
        const scale = Math.min(1, 4096 / width, 4096 / height);
        const canvas = { width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) };
        const layer = imageLayer(target.reference, width, height, canvas);
        loaded.set(target.reference.path, picture);
        setPictures(loaded);
        setHistory(startHistory({ ...canvas, layers: [layer], strokes: [], guides: [] }));
        setSelectedId(layer.id);
      } catch (error) {
        if (!cancelled) setMessage({ tone: "error", text: errorText(error) });
      }
    })();
    return () => {
      cancelled = true;
    };
  }, [target, setMessage, setSelectedId]);

  const composition = history?.present ?? null;
  const apply = useCallback((change: (current: Composition) => Composition) => {
    setHistory((current) => (current ? commit(current, change(current.present)) : current));
  }, []);

  const addPicture = useCallback((path: string, picture: HTMLImageElement | HTMLCanvasElement) => {
    setPictures((current) => new Map(current).set(path, picture));
  }, []);

  // Runs one operation at a time; a result that arrives after the editor closed is dropped.
  const runExclusive = useCallback(
    async <T,>(
      label: string,
      work: (started: Composition) => Promise<T>,
      done: (value: T, started: Composition) => void,
      // Where a refusal shows: the feature's own panel, else the message line.
      report?: (text: string) => void,
    ) => {
      const started = historyRef.current?.present;
      if (!started || busy) return;
      dispatch({ kind: "operation started", label });
      try {
        const value = await work(started);
        if (open.current) done(value, started);
      } catch (error) {
        if (!open.current) return;
        if (report) report(errorText(error));
        else setMessage({ tone: "error", text: errorText(error) });
      } finally {
        if (open.current) dispatch({ kind: "operation ended" });
      }
    },
    [busy, historyRef, setMessage],
  );

  const unchangedSince = (started: Composition) => historyRef.current?.present === started;

  const leave = useCallback(() => {
    removeStored(storage(), TARGET_KEY);
    setTarget(null);
    setHistory(null);
    app.setPage("canvas");
  }, [app]);

  const render = useCallback(
    (background?: string) => (composition ? renderComposition(composition, pictures, { background }) : null),
    [composition, pictures],
  );

  const finish = useCallback(() => {
    if (!composition || !target) return;
    void runExclusive(
      "正在完成图层编辑",
      async () => saveCanvasPng(render()!, finishName(Date.now())),
      (reference: MediaReference) => {
        const result = { projectId: target.projectId, nodeId: target.nodeId, reference, composition };
        writeStoredJson(storage(), RESULT_KEY, result);
        window.dispatchEvent(new CustomEvent(COMPLETE_EVENT, { detail: result }));
        app.notify("success", "已完成图层编辑", "编辑后的图片已加载回画布。");
        leave();
      },
    );
  }, [app, composition, leave, render, runExclusive, target]);

  const save = useCallback(
    (format: ExportFormat) => {
      if (!composition) return;
      void runExclusive(
        "正在保存图片",
        async () => exportComposition(render()!, composition, format),
        (outcome) => {
          if (outcome === null) return;
          if ("refusal" in outcome) setMessage({ tone: "error", text: outcome.refusal });
          else app.notify("success", "图片已保存", `已保存到：${outcome.path}`);
        },
      );
    },
    [app, composition, render, runExclusive, setMessage],
  );

  const { layerActions, groupActions, guideActions } = useMemo(() => compositionActions(apply, dispatch), [apply]);

  // A new layer over the canvas from a picture drawn in the page (text, gradient, a doodle's empty sheet).
  const addDrawnLayer = useCallback(
    (name: string, canvas: HTMLCanvasElement, kind: "picture" | "doodle" = "picture") => {
      if (!composition || composition.layers.length >= MAX_LAYERS) return;
      void runExclusive(
        "正在添加图层",
        async () => saveCanvasPng(canvas, name),
        (reference) => {
          addPicture(reference.path, canvas);
          const layer = kind === "doodle" ? { ...doodleLayer(reference, composition), name } : { ...imageLayer(reference, canvas.width, canvas.height, composition), name };
          apply((current) => insertAbove(current, null, [layer]));
          dispatch({ kind: "layer added", layerId: layer.id, doodle: kind === "doodle" });
        },
      );
    },
    [addPicture, apply, composition, runExclusive],
  );

  const applyCrop = useCallback(
    (frame: Rect) => {
      apply((current) => cropComposition(current, frame));
      dispatch({ kind: "crop applied" });
    },
    [apply],
  );

  return {
    app,
    target,
    composition,
    history,
    pictures,
    ...view,
    ...setters,
    fitView: () => setters.setPan(FITTED),
    chooseTool: (tool: Tool) => dispatch({ kind: "choose tool", tool, canvas: composition }),
    cancelCrop: () => dispatch({ kind: "crop cancelled" }),
    // The crop's result is in the composition: the frame goes and the whole picture shows again.
    cropApplied: () => dispatch({ kind: "crop applied" }),
    apply,
    addPicture,
    runExclusive,
    unchangedSince,
    undo: () => setHistory((current) => (current ? undo(current) : current)),
    redo: () => setHistory((current) => (current ? redo(current) : current)),
    changed: (history?.past.length ?? 0) > 0,
    nothingVisible: !composition || !anyVisible(composition),
    leave,
    finish,
    save,
    render,
    layerActions,
    groupActions,
    guideActions,
    addDrawnLayer,
    applyCrop,
    newStrokeId: () => newId("stroke"),
  };
}

export type LayerEditor = ReturnType<typeof useLayerEditor>;
