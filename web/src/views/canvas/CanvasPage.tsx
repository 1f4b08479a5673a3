// "无限画布": the open project's two boards on React Flow. The board's rules live in ./board as pure functions;
// this view turns pointer and key events into those edits and runs the image board's generation.

import {
  Background,
  ReactFlow,
  ReactFlowProvider,
  useReactFlow,
  type Connection,
  type EdgeChange,
  type NodeChange,
} from "@xyflow/react";
import "@xyflow/react/dist/style.css";
import { Maximize, Minus, Plus, Undo2 } from "lucide-react";
import { useEffect, useEffectEvent, useReducer, useRef, useState, type WheelEvent } from "react";
import { useApp } from "../../state/AppProvider";
import { useCanvasStore } from "../../state/canvas/canvasStoreContext";
import { localStore, readStoredText, sessionStore, writeStoredText } from "../../state/webStorage";
import "../../ui/controls.css";
import { deleteNodes, deleteWire, duplicateNodes, groupNodes, movedNodeIds } from "./board/boardEdits";
import { dropNodes } from "./board/docking";
import { boardOf, defaultSize, newNode, type BoardId, type CanvasNode, type NodeKind } from "./board/boardRecords";
import { NodePicker } from "./nodes/nodeType/NodeTypeMenu";
import { linkNodes } from "./board/linkRules";
import { UNDONE_NOTICE } from "./board/undoHistory";
import { useFilmForCanvas, withFilmNode } from "./filmHandOver";
import { fitNodes, wheelZoom, zoomAround, ZOOM_IN_FACTOR, ZOOM_OUT_FACTOR, MAX_ZOOM, MIN_ZOOM } from "./board/viewport";
import { BoardActionsContext, type BoardFlowNode } from "./boardActions";
import { NODE_TYPES } from "./BoardNodes";
import { drawnBox, useFlowEdges, useFlowNodes } from "./boardFlow";
import { placeNewNode, visibleWorld } from "./board/placement";
import { BOARD_KEYS, boardViewOn, boardViewReducer, type BoardCommand } from "./boardView";
import { useKeyTable } from "../../ui/useKeyTable";
import { useBoardPaste } from "./useBoardPaste";
import { GroupBar } from "./GroupBar";
import { reuseModel, videoNodeDefaults } from "./imageModel";
import { REUSE_ZOOM, reuseDecision, reuseNotice } from "./board/reuse";
import { REUSE_REQUEST_KEY } from "../library/libraryView";
import { useBoardProject, useCanvasStart } from "./useBoardProject";
import { useLiveViewport } from "./useLiveViewport";
import { replaceNode, useNodeRuns } from "./useNodeRuns";
import { useLayerEditorResult, withEditedImage } from "../layerEditor/canvasHandOver";
import { useNodeActions } from "./useNodeActions";
import { HistoryPanel } from "./HistoryPanel";
import { ProjectPanel } from "./ProjectPanel";
import "./canvas.css";

export const ACTIVE_BOARD_KEY = "vl-infinite-canvas-active-board";

const readBoard = (): BoardId => (readStoredText(localStore(), ACTIVE_BOARD_KEY) === "image" ? "image" : "video");

export function CanvasPage() {
  return (
    <ReactFlowProvider>
      <CanvasBoard />
    </ReactFlowProvider>
  );
}

function CanvasBoard() {
  const app = useApp();
  const { notify, settings, tasks, setPage } = app;
  const store = useCanvasStore();
  useCanvasStart(store);
  const projects = store.list;
  const { project, current, change, setViewport, undo } = useBoardProject(store);
  useLayerEditorResult(projects.state().loaded ? project.id : null, (nodeId, reference, composition) =>
    change((current) => replaceNode(current, nodeId, withEditedImage(current.nodes.find((node) => node.id === nodeId) ?? {}, reference, composition))),
  );
  // A library image to reuse: read when the canvas opens (it opens on the image board for it), for the signed-in
  // account only, and taken from the session once the board holds it.
  const [reuse] = useState(() => {
    const text = readStoredText(sessionStore(), REUSE_REQUEST_KEY);
    if (text === null) return null;
    const userId = app.account.session?.user.id ?? "";
    return reuseDecision(text, userId, (work) => reuseModel(settings, work), () => crypto.randomUUID(), new Date().toISOString());
  });
  const [view, dispatch] = useReducer(boardViewReducer, undefined, () => boardViewOn(reuse?.kind === "board" ? "image" : readBoard()));
  const { board, selected, selectedLink, dragOffsets, measuredSizes, runningGroup, marked } = view;
  const select = (ids: string[]) => dispatch({ kind: "select", ids });
  const surface = useRef<HTMLDivElement>(null);

  const switchBoard = (next: BoardId) => {
    dispatch({ kind: "switch board", board: next });
    writeStoredText(localStore(), ACTIVE_BOARD_KEY, next);
  };

  // A film the video editor finished for this canvas.
  useFilmForCanvas(projects.state().loaded, ({ reference, canvasProjectId }) => {
    const { projects: list, activeId } = projects.state();
    const target = list.find((entry) => entry.id === canvasProjectId) ?? list.find((entry) => entry.id === activeId);
    if (!target) return;
    // A finished film handed over from the editor: no step of the user's on the board to undo.
    store.edit(target.id, (shown) => withFilmNode(shown, reference, crypto.randomUUID(), new Date().toISOString()), "program");
    projects.open(target.id);
    switchBoard("video");
  });

  const takeReuseRequest = useEffectEvent(() => {
    if (reuse === null || readStoredText(sessionStore(), REUSE_REQUEST_KEY) === null) return;
    sessionStore()?.removeItem(REUSE_REQUEST_KEY);
    if (reuse.kind === "refuse") notify("info", reuse.message, "");
    if (reuse.kind !== "board") return;
    const fresh = projects.create();
    const { name, nodes, links, modelFound } = reuse.board;
    // The prompt node sits in the middle of the view.
    const box = surface.current?.getBoundingClientRect() ?? { width: 800, height: 600 };
    const viewport = { x: box.width / 2 - 200 * REUSE_ZOOM, y: box.height / 2 - 300 * REUSE_ZOOM, zoom: REUSE_ZOOM };
    // The new project starts as the reused work: nothing before it to undo.
    store.edit(fresh.id, (created) => ({ ...created, name, nodes, links, viewport }), "program");
    writeStoredText(localStore(), ACTIVE_BOARD_KEY, "image");
    const notice = reuseNotice(modelFound);
    notify(notice.tone, notice.title, notice.message);
  });
  useEffect(() => takeReuseRequest(), []);

  // ---- nodes and links of the board for React Flow ----

  const flowNodes = useFlowNodes(project.nodes, board, selected, dragOffsets, project.history, measuredSizes);
  const flowEdges = useFlowEdges(project.nodes, project.links, board, selectedLink, measuredSizes, dragOffsets);

  // ---- edits ----

  const screen = () => surface.current?.getBoundingClientRect() ?? { left: 0, top: 0, width: 800, height: 600 };

  const addNode = (kind: NodeKind, shape: (node: CanvasNode) => CanvasNode = (node) => node) => {
    // Clear of the nodes as they are drawn, inside the view as it is shown.
    const occupied = current().nodes.filter((node) => boardOf(node) === board).map((node) => drawnBox(node, measuredSizes, null));
    const position = placeNewNode(defaultSize(kind), occupied, visibleWorld(project.viewport, screen()), project.viewport.zoom);
    const videoParameters = kind === "result" && board === "video" ? { ...videoNodeDefaults(settings) } : undefined;
    const node = shape(newNode({ id: crypto.randomUUID(), kind, board, position, createdAt: new Date().toISOString(), videoParameters }));
    change((current) => ({ ...current, nodes: [...current.nodes, node] }));
    select([node.id]);
  };

  const connect = (connection: Connection) => {
    const decision = linkNodes(current(), connection.source, connection.target, crypto.randomUUID());
    if (decision.ok) change((current) => ({ ...current, links: [...current.links, decision.link] }));
    notify(decision.ok ? "success" : "info", decision.notice.title, decision.notice.message);
  };

  // The board owns positions (drags end in moveNodes) and deletion (the keys below); React Flow reports only
  // what the pointer selected.
  const onNodesChange = (changes: NodeChange<BoardFlowNode>[]) => {
    const sizes = changes.flatMap((entry) => (entry.type === "dimensions" && entry.dimensions ? [{ id: entry.id, ...entry.dimensions }] : []));
    if (sizes.length > 0) dispatch({ kind: "measured", sizes });
    dispatch({ kind: "pick nodes", picks: changes.flatMap((entry) => (entry.type === "select" ? [entry] : [])) });
  };
  const onEdgesChange = (changes: EdgeChange[]) => {
    for (const pick of changes) if (pick.type === "select") dispatch({ kind: "pick link", id: pick.id, selected: pick.selected });
  };

  const dragStart = useRef<{ x: number; y: number; ids: string[] } | null>(null);

  const runUndo = () => {
    if (undo()) notify("info", UNDONE_NOTICE.title, UNDONE_NOTICE.message);
  };

  const duplicate = () => {
    if (selected.length === 0) return;
    let copies: string[] = [];
    change((current) => {
      const result = duplicateNodes(current, selected, () => crypto.randomUUID(), new Date().toISOString());
      copies = result.selection;
      return result.project;
    });
    select(copies);
  };

  const group = () => {
    const decision = groupNodes(current(), selected, board, crypto.randomUUID(), new Date().toISOString());
    if (decision.ok) change(() => decision.project);
    notify(decision.ok ? "success" : "info", decision.notice.title, decision.notice.message);
  };

  const deleteSelection = () => {
    if (selectedLink) {
      change((current) => deleteWire(current, selectedLink));
      dispatch({ kind: "clear link" });
    } else if (selected.length > 0) {
      change((current) => deleteNodes(current, selected));
      select([]);
    }
  };

  const commands: Record<BoardCommand, () => void> = {
    undo: runUndo,
    duplicate,
    group,
    "clear selection": () => dispatch({ kind: "clear selection" }),
    delete: deleteSelection,
  };
  useKeyTable(BOARD_KEYS, (command) => commands[command]());

  // ---- zoom ----

  const zoomBy = (factor: number) => {
    const box = screen();
    setViewport(zoomAround(project.viewport, project.viewport.zoom * factor, { x: box.width / 2, y: box.height / 2 }));
  };
  const onWheel = (event: WheelEvent<HTMLDivElement>) => {
    const box = screen();
    setViewport(wheelZoom(project.viewport, event.deltaY, { x: event.clientX - box.left, y: event.clientY - box.top }));
  };
  const flow = useReactFlow<BoardFlowNode>();
  const liveViewport = useLiveViewport(project.viewport, setViewport);
  // Nodes are drawn as tall as their content; the fit goes by what is drawn.
  const fit = () => {
    const drawn = project.nodes
      .filter((node) => boardOf(node) === board)
      .map((node) => ({ ...node, height: flow.getNode(node.id)?.measured?.height ?? node.height }));
    setViewport(fitNodes(project.viewport, drawn, screen()));
  };

  const runs = useNodeRuns(current, change, (projectId, update) => store.edit(projectId, update, "program"), selected);

  const { dragOver, drop } = useBoardPaste({ board, selected, current, change, screen });

  const actions = useNodeActions({ store, project, current, change, runs, marked, settings, tasks, setPage, select: (id) => select([id]) });

  return (
    <section className="vl-canvas" data-board={board}>
      <header className="vl-canvas__bar">
        <div className="vl-canvas__boards" role="tablist" aria-label="画布板块">
          {(["video", "image"] as const).map((id) => (
            <button key={id} type="button" role="tab" aria-selected={board === id} className={"vl-chip" + (board === id ? " vl-chip--active" : "")} onClick={() => switchBoard(id)}>
              {id === "video" ? "视频" : "图像"}
            </button>
          ))}
        </div>
        <div className="vl-canvas__picker" role="group" aria-label="添加节点">
          <NodePicker board={board} add={addNode} />
        </div>
        <GroupBar project={project} board={board} running={runningGroup} actions={actions} runs={runs} dispatch={dispatch} />
        <ProjectPanel store={store} />
      </header>
      <div className="vl-canvas__body">
        <div className="vl-canvas__surface" ref={surface} onWheel={onWheel} onDragOver={dragOver} onDrop={drop}>
          <BoardActionsContext.Provider value={actions}>
            <ReactFlow<BoardFlowNode>
              nodes={flowNodes}
              edges={flowEdges}
              nodeTypes={NODE_TYPES}
              defaultViewport={liveViewport.defaultViewport}
              onMoveEnd={liveViewport.onMoveEnd}
              minZoom={MIN_ZOOM}
              maxZoom={MAX_ZOOM}
              zoomOnScroll={false}
              zoomOnDoubleClick={false}
              // A board of a thousand nodes keeps only what is in view in the page, so pans and drags stay smooth.
              onlyRenderVisibleElements
              deleteKeyCode={null}
              selectionKeyCode="Shift"
              multiSelectionKeyCode={["Meta", "Control"]}
              onNodesChange={onNodesChange}
              onConnect={connect}
              onEdgesChange={onEdgesChange}
              onNodeDragStart={(event, _node, nodes) => {
                const ids = nodes.map((node) => node.id);
                // Alt while starting the drag leaves copies behind the dragged nodes.
                if (event.altKey) change((current) => duplicateNodes(current, ids, () => crypto.randomUUID(), new Date().toISOString()).project);
                dragStart.current = { x: nodes[0]!.position.x, y: nodes[0]!.position.y, ids };
              }}
              onNodeDrag={(_event, _node, nodes) => {
                const start = dragStart.current;
                if (!start) return;
                dispatch({ kind: "drag", offsets: { ids: movedNodeIds(current(), start.ids), dx: nodes[0]!.position.x - start.x, dy: nodes[0]!.position.y - start.y } });
              }}
              onNodeDragStop={(_event, _node, nodes) => {
                const start = dragStart.current;
                dragStart.current = null;
                dispatch({ kind: "drag", offsets: null });
                if (!start) return;
                const dx = nodes[0]!.position.x - start.x;
                const dy = nodes[0]!.position.y - start.y;
                // Docking goes by the size each node is drawn at.
                const drawn = (node: CanvasNode) => {
                  const measured = flow.getNode(node.id)?.measured;
                  return { width: measured?.width ?? node.width, height: measured?.height ?? node.height };
                };
                if (dx !== 0 || dy !== 0) change((current) => dropNodes(current, start.ids, dx, dy, drawn, () => crypto.randomUUID()));
              }}
              proOptions={{ hideAttribution: true }}
            >
              <Background gap={24} />
            </ReactFlow>
          </BoardActionsContext.Provider>
            <div className="vl-canvas__zoom" role="group" aria-label="缩放">
              <button type="button" className="vl-button vl-button--quiet" aria-label="撤回" title="撤回" onClick={runUndo}>
                <Undo2 size={15} aria-hidden="true" />
              </button>
              <button type="button" className="vl-button vl-button--quiet" aria-label="缩小" title="缩小" onClick={() => zoomBy(ZOOM_OUT_FACTOR)}>
                <Minus size={15} aria-hidden="true" />
              </button>
              <span className="vl-canvas__zoom-value">{Math.round(project.viewport.zoom * 100)}%</span>
              <button type="button" className="vl-button vl-button--quiet" aria-label="放大" title="放大" onClick={() => zoomBy(ZOOM_IN_FACTOR)}>
                <Plus size={15} aria-hidden="true" />
              </button>
              <button type="button" className="vl-button vl-button--quiet" aria-label="适应画布" title="适应画布" onClick={fit}>
                <Maximize size={15} aria-hidden="true" />
              </button>
            </div>
        </div>
        <HistoryPanel history={project.history} />
      </div>
    </section>
  );
}
