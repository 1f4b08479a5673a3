// The actions the board hands its nodes through `BoardActionsContext`. The value changes only when what the nodes
// show does (the run marks, the marked nodes, the models, the nodes, links and tasks), so a pan or a drag does not
// redraw every node of a big board; the actions themselves always reach the board's latest edit and runs.

import { useLayoutEffect, useMemo, useRef } from "react";
import type { VideoTask } from "../../bridge/workRecords";
import type { AppSettings } from "../../bridge/settingsRecords";
import type { CanvasStore } from "../../state/canvas/canvasStore";
import type { CanvasProject } from "./board/boardRecords";
import type { BoardActions } from "./boardActions";
import { imageModelOptions } from "./imageModel";
import { keptComposition, openInLayerEditor } from "../layerEditor/canvasHandOver";
import { replaceNode, type useNodeRuns } from "./useNodeRuns";

export interface NodeActionsSource {
  store: CanvasStore;
  project: CanvasProject;
  current(): CanvasProject;
  change(update: (project: CanvasProject) => CanvasProject): void;
  runs: ReturnType<typeof useNodeRuns>;
  marked: ReadonlySet<string>;
  settings: AppSettings;
  tasks: readonly VideoTask[];
  setPage(page: string): boolean;
  select(id: string): void;
}

export function useNodeActions({ store, project, current, change, runs, marked, settings, tasks, setPage, select }: NodeActionsSource): BoardActions {
  const latest = useRef({ change, runs, select });
  useLayoutEffect(() => {
    latest.current = { change, runs, select };
  }, [change, runs, select]);
  const imageModels = useMemo(() => imageModelOptions(settings), [settings]);
  const { nodes, links } = project;
  return useMemo<BoardActions>(
    () => ({
      busy: runs.busy,
      marked,
      imageModels,
      edit: (id, edit) => latest.current.change((shown) => replaceNode(shown, id, edit)),
      project: () => current(),
      update: (update) => latest.current.change(update),
      runTarget: () => store.runTarget(current().id),
      addMedia: (id) => void latest.current.runs.addMedia(id),
      runImage: (id) => void latest.current.runs.runImage(id, { from: "node" }),
      textToImage: (id) => latest.current.runs.textToImage(id),
      editImage: (id) => latest.current.runs.editImage(id),
      runVideo: (id) => void latest.current.runs.runVideo(id),
      stopVideo: (id) => latest.current.runs.stopVideo(id),
      videoTask: (id) => {
        const taskId = nodes.find((node) => node.id === id)?.taskId;
        return taskId ? tasks.find((task) => task.id === taskId) : undefined;
      },
      drawn: { nodes, links, tasks },
      select: (id) => latest.current.select(id),
      openLayerEditor: (id, reference) => {
        const composition = keptComposition(current().nodes.find((node) => node.id === id), reference);
        openInLayerEditor({ projectId: current().id, nodeId: id, reference, composition }, setPage);
      },
    }),
    [current, store, setPage, runs.busy, marked, imageModels, nodes, links, tasks],
  );
}
