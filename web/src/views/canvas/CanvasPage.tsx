// "无限画布": the open project's two boards on React Flow. The board's rules live in ./board as pure functions;
// this view turns pointer and key events into those edits and runs the image board's generation.

import {
  Background,
  ReactFlow,
  ReactFlowProvider,
  useReactFlow,
  type Connection,
  type Edge,
  type EdgeChange,
  type NodeChange,
} from "@xyflow/react";
import "@xyflow/react/dist/style.css";
import { Maximize, Minus, Plus, Undo2 } from "lucide-react";
import { useEffect, useMemo, useRef, useState, type WheelEvent } from "react";
import { pickMedia } from "../../bridge/files";
import { generateCanvasImage } from "../../bridge/commands/images";
import { errorText } from "../../lib/errorText";
import { useApp } from "../../state/AppProvider";
import { localStore, readStoredText, writeStoredText } from "../../state/webStorage";
import "../../ui/controls.css";
import { addMediaToNode, deleteNodes, deleteWire, duplicateNodes, groupNodes, moveNodes, movedNodeIds, Wan3Models } from "./board/boardEdits";
import { boardOf, KIND_DESCRIPTIONS, kindLabel, newNode, PICKER_KINDS, type BoardId, type CanvasNode, type CanvasProject, type NodeKind } from "./board/boardRecords";
import { imageRunInput, mergeHistory, promptOutputTarget, reducedRatio, type RunOrigin } from "./board/imageRun";
import { linkNodes } from "./board/linkRules";
import { UNDONE_NOTICE } from "./board/undoHistory";
import { videoOutputDraft, withFinishedTasks } from "./board/videoOutput";
import { defaultDraftParameters } from "../../state/draft";
import { fitNodes, wheelZoom, zoomAround, ZOOM_IN_FACTOR, ZOOM_OUT_FACTOR, MAX_ZOOM, MIN_ZOOM } from "./board/viewport";
import { BoardActionsContext, flowType, NODE_TYPES, type BoardActions, type BoardFlowNode } from "./BoardNodes";
import { imageModelChoice, videoModelLookup } from "./imageModel";
import { emptyProject, useBoardProject } from "./useBoardProject";
import "./canvas.css";

export const ACTIVE_BOARD_KEY = "vl-infinite-canvas-active-board";

const readBoard = (): BoardId => (readStoredText(localStore(), ACTIVE_BOARD_KEY) === "image" ? "image" : "video");

const isTyping = (target: EventTarget | null) =>
  target instanceof HTMLElement && (target.tagName === "INPUT" || target.tagName === "TEXTAREA" || target.tagName === "SELECT" || target.isContentEditable);

function replaceNode(project: CanvasProject, id: string, change: Partial<CanvasNode>): CanvasProject {
  return { ...project, nodes: project.nodes.map((node) => (node.id === id ? { ...node, ...change } : node)) };
}

export function CanvasPage() {
  return (
    <ReactFlowProvider>
      <CanvasBoard />
    </ReactFlowProvider>
  );
}

function CanvasBoard() {
  const { notify, settings, tasks, submit, stopTask } = useApp();
  const { project, change, setViewport, absorb, undo } = useBoardProject(() => emptyProject());
  const [board, setBoard] = useState<BoardId>(readBoard);
  const [selected, setSelected] = useState<string[]>([]);
  const [selectedLink, setSelectedLink] = useState<string | null>(null);
  const [busy, setBusy] = useState<ReadonlySet<string>>(new Set());
  const [dragOffsets, setDragOffsets] = useState<{ ids: Set<string>; dx: number; dy: number } | null>(null);
  const runTokens = useRef(new Map<string, string>());
  const projectRef = useRef(project);
  projectRef.current = project;
  const surface = useRef<HTMLDivElement>(null);

  const switchBoard = (next: BoardId) => {
    setBoard(next);
    setSelected([]);
    writeStoredText(localStore(), ACTIVE_BOARD_KEY, next);
  };

  // ---- nodes and links of the board for React Flow ----

  const historyFacts = useMemo(() => new Map(project.history.map((entry) => [entry.reference.id, entry])), [project.history]);
  const flowNodes: BoardFlowNode[] = project.nodes
    .filter((node) => boardOf(node) === board)
    .map((node) => {
      const shifted = dragOffsets?.ids.has(node.id);
      const fact = node.resultOutput ? historyFacts.get(node.resultOutput.id) : undefined;
      return {
        id: node.id,
        type: flowType(node),
        position: shifted ? { x: node.position.x + dragOffsets!.dx, y: node.position.y + dragOffsets!.dy } : node.position,
        data: {
          node,
          result: fact
            ? {
                width: typeof fact.width === "number" ? fact.width : undefined,
                height: typeof fact.height === "number" ? fact.height : undefined,
                durationMs: typeof fact.durationMs === "number" ? fact.durationMs : undefined,
              }
            : undefined,
        },
        selected: selected.includes(node.id),
        style: { width: node.width },
      };
    });
  const boardIds = new Set(flowNodes.map((node) => node.id));
  const flowEdges: Edge[] = project.links
    .filter((link) => boardIds.has(link.sourceId) && boardIds.has(link.targetId))
    .map((link) => ({
      id: link.id,
      source: link.sourceId,
      target: link.targetId,
      selected: link.id === selectedLink,
      className: link.mode === "wire" ? "vl-board-link" : "vl-board-link vl-board-link--dock",
    }));

  // ---- edits ----

  const addNode = (kind: NodeKind) => {
    const { x, y, zoom } = project.viewport;
    const box = surface.current?.getBoundingClientRect();
    // Each new node steps down and right from the view's centre so a few added in a row stay apart.
    const step = (project.nodes.filter((node) => boardOf(node) === board).length % 6) * 48;
    const centre = { x: ((box?.width ?? 800) / 2 - x) / zoom - 200 + step, y: ((box?.height ?? 600) / 2 - y) / zoom - 150 + step };
    const node = newNode({ id: crypto.randomUUID(), kind, board, position: centre, createdAt: new Date().toISOString() });
    change((current) => ({ ...current, nodes: [...current.nodes, node] }));
    setSelected([node.id]);
  };

  const connect = (connection: Connection) => {
    const decision = linkNodes(projectRef.current, connection.source, connection.target, crypto.randomUUID());
    if (decision.ok) change((current) => ({ ...current, links: [...current.links, decision.link] }));
    notify(decision.ok ? "success" : "info", decision.notice.title, decision.notice.message);
  };

  // The board owns positions (drags end in moveNodes) and deletion (the keys below); React Flow reports only
  // what the pointer selected.
  const onNodesChange = (changes: NodeChange<BoardFlowNode>[]) => {
    const picks = changes.filter((entry) => entry.type === "select");
    if (picks.length === 0) return;
    setSelected((current) => {
      const next = new Set(current);
      for (const pick of picks) {
        if (pick.selected) next.add(pick.id);
        else next.delete(pick.id);
      }
      return [...next];
    });
    if (picks.some((pick) => pick.selected)) setSelectedLink(null);
  };

  const onEdgesChange = (changes: EdgeChange[]) => {
    for (const pick of changes) {
      if (pick.type !== "select") continue;
      if (pick.selected) setSelectedLink(pick.id);
      else setSelectedLink((current) => (current === pick.id ? null : current));
    }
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
    setSelected(copies);
  };

  const group = () => {
    const decision = groupNodes(projectRef.current, selected, board, crypto.randomUUID(), new Date().toISOString());
    if (decision.ok) change(() => decision.project);
    notify(decision.ok ? "success" : "info", decision.notice.title, decision.notice.message);
  };

  const deleteSelection = () => {
    if (selectedLink) {
      change((current) => deleteWire(current, selectedLink));
      setSelectedLink(null);
    } else if (selected.length > 0) {
      change((current) => deleteNodes(current, selected));
      setSelected([]);
    }
  };

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (isTyping(event.target)) return;
      const command = event.metaKey || event.ctrlKey;
      const key = event.key.toLowerCase();
      if (command && key === "z") runUndo();
      else if (command && key === "d") duplicate();
      else if (command && key === "g") group();
      else if (event.key === "Escape") {
        setSelected([]);
        setSelectedLink(null);
      } else if (event.key === "Delete" || event.key === "Backspace") deleteSelection();
      else return;
      event.preventDefault();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  });

  // ---- zoom ----

  const screen = () => surface.current?.getBoundingClientRect() ?? { left: 0, top: 0, width: 800, height: 600 };
  const zoomBy = (factor: number) => {
    const box = screen();
    setViewport(zoomAround(project.viewport, project.viewport.zoom * factor, { x: box.width / 2, y: box.height / 2 }));
  };
  const onWheel = (event: WheelEvent<HTMLDivElement>) => {
    const box = screen();
    setViewport(wheelZoom(project.viewport, event.deltaY, { x: event.clientX - box.left, y: event.clientY - box.top }));
  };
  const flow = useReactFlow<BoardFlowNode>();
  // Nodes are drawn as tall as their content; the fit goes by what is drawn.
  const fit = () => {
    const drawn = project.nodes
      .filter((node) => boardOf(node) === board)
      .map((node) => ({ ...node, height: flow.getNode(node.id)?.measured?.height ?? node.height }));
    setViewport(fitNodes(project.viewport, drawn, screen()));
  };

  // ---- media and image runs ----

  const addMedia = async (id: string) => {
    try {
      const picked = await pickMedia({ mode: "multi", multiple: true });
      if (picked.length === 0) return;
      const node = projectRef.current.nodes.find((entry) => entry.id === id);
      if (!node) return;
      const addition = addMediaToNode(node.references ?? [], picked, Wan3Models.Unused);
      if (addition.added > 0) change((current) => replaceNode(current, id, { references: addition.references }));
      if (addition.notice) notify("info", addition.notice.title, addition.notice.message);
    } catch (failure) {
      notify("error", "无法添加素材", errorText(failure));
    }
  };

  const marking = (id: string, on: boolean) =>
    setBusy((marks) => {
      const next = new Set(marks);
      if (on) next.add(id);
      else next.delete(id);
      return next;
    });

  const runImage = async (outputId: string, origin: RunOrigin) => {
    if (busy.has(outputId)) {
      notify("info", "图像节点正在运行", "请等待当前并行生成完成后再试。");
      return;
    }
    const node = projectRef.current.nodes.find((entry) => entry.id === outputId);
    const decision = imageRunInput(projectRef.current, outputId, origin, (feature) =>
      imageModelChoice(settings, feature, node?.imageParameters?.modelRecordId),
    );
    if (!decision.ok) {
      notify("info", "还不能生成", decision.reason);
      return;
    }
    const { input } = decision;
    const token = crypto.randomUUID();
    runTokens.current.set(outputId, token);
    marking(outputId, true);
    const started = Date.now();
    try {
      const result = await generateCanvasImage({
        references: input.images,
        prompt: input.prompt,
        size: input.size,
        resolution: input.resolution,
        model: input.model || settings.imageAiModel,
        modelRecordId: input.modelRecordId,
        archivePrompt: input.archivePrompt,
        archiveSource: input.archiveSource,
      });
      // A run the user stopped or restarted meanwhile leaves no trace.
      if (runTokens.current.get(outputId) !== token) return;
      const width = result.width && result.width > 0 ? result.width : undefined;
      const height = result.height && result.height > 0 ? result.height : undefined;
      const entry = {
        id: "image-" + crypto.randomUUID(),
        title: input.title,
        kind: "image" as const,
        reference: result.output,
        prompt: input.archivePrompt,
        createdAt: new Date().toISOString(),
        model: input.model,
        durationMs: result.durationMs ?? Date.now() - started,
        ...(width ? { width } : {}),
        ...(height ? { height } : {}),
        aspectRatio: (width && height && reducedRatio(width, height)) || input.size,
        requestedSize: input.size,
        resolution: input.resolution,
        ...(result.costAmount !== null ? { costAmount: result.costAmount } : {}),
        ...(result.costCurrency !== null ? { costCurrency: result.costCurrency } : {}),
      };
      change((current) => {
        const target = current.nodes.find((entry) => entry.id === outputId);
        if (!target) return current;
        const { taskId: _taskId, ...rest } = target;
        const updated: CanvasNode = {
          ...rest,
          imageParameters: { size: input.size, resolution: input.resolution, model: input.model, modelRecordId: input.modelRecordId },
          resultOutputKind: "image",
          resultOutput: result.output,
          resultOutputs: [result.output],
        };
        return {
          ...current,
          nodes: current.nodes.map((entry) => (entry.id === outputId ? updated : entry)),
          history: mergeHistory(current.history, [entry]),
        };
      });
      notify("success", "图片已生成", "结果已写入当前节点，可直接预览或下载。");
    } catch (failure) {
      if (runTokens.current.get(outputId) === token) notify("error", "图片生成失败", errorText(failure));
    } finally {
      if (runTokens.current.get(outputId) === token) {
        runTokens.current.delete(outputId);
        marking(outputId, false);
      }
    }
  };

  const textToImage = (promptId: string) => {
    const current = projectRef.current;
    const promptNode = current.nodes.find((entry) => entry.id === promptId);
    if (!promptNode) return;
    const target = promptOutputTarget(current, promptId, selected);
    if (target.found === "none") {
      const output = newNode({
        id: crypto.randomUUID(),
        kind: "result",
        board: "image",
        position: { x: promptNode.position.x + promptNode.width + 80, y: promptNode.position.y },
        createdAt: new Date().toISOString(),
      });
      change((project) => ({
        ...project,
        nodes: [...project.nodes, output],
        links: [...project.links, { id: crypto.randomUUID(), sourceId: promptId, targetId: output.id, side: "left", mode: "wire" }],
      }));
      notify("info", "已创建图像节点", "请先设置图片画幅、画质和模型，再点击“文生图”开始生成。");
      return;
    }
    if (target.found === "several") {
      notify("info", "请选择图像节点", "这个提示词连接了多个图像节点，请先选中要写入结果的节点。");
      return;
    }
    if (!(promptNode.prompt ?? "").trim()) {
      notify("info", "请先填写提示词", "提示词节点需要文字内容才能生成图片。");
      return;
    }
    void runImage(target.id, { from: "prompt", promptId, run: "text" });
  };

  // ---- video output nodes ----

  useEffect(() => absorb((current) => withFinishedTasks(current, tasks)), [tasks, absorb]);

  const runVideo = async (id: string) => {
    const decision = videoOutputDraft(
      projectRef.current,
      id,
      { ...defaultDraftParameters(), model: settings.videoAiModel || null },
      (parameters) => videoModelLookup(settings, parameters),
    );
    if (!decision.ok) {
      notify("info", "还不能生成", decision.reason);
      return;
    }
    const token = crypto.randomUUID();
    runTokens.current.set(id, token);
    marking(id, true);
    try {
      const task = await submit(decision.draft);
      if (runTokens.current.get(id) !== token) {
        // Stopped while the submission ran: the new task is not followed and the node stays as it was.
        await stopTask(task).catch(() => undefined);
        return;
      }
      change((current) => {
        const target = current.nodes.find((entry) => entry.id === id);
        if (!target) return current;
        const { resultOutput: _output, resultOutputs: _outputs, ...rest } = target;
        const updated: CanvasNode = { ...rest, parameters: { ...decision.draft.parameters }, taskId: task.id, resultOutputKind: "video" };
        return { ...current, nodes: current.nodes.map((entry) => (entry.id === id ? updated : entry)) };
      });
    } catch {
      // The submission has shown its own failure.
    } finally {
      if (runTokens.current.get(id) === token) {
        runTokens.current.delete(id);
        marking(id, false);
      }
    }
  };

  const stopVideo = (id: string) => {
    const node = projectRef.current.nodes.find((entry) => entry.id === id);
    const task = node?.taskId ? tasks.find((entry) => entry.id === node.taskId) : undefined;
    if (task && (task.status === "queued" || task.status === "in_progress")) {
      stopTask(task).catch((failure) => notify("error", "停止任务失败", errorText(failure)));
      notify("info", "已停止视频输出节点", "已停止本地跟踪和结果回写；上游视频接口暂不支持撤销已提交的任务。");
      return;
    }
    runTokens.current.delete(id);
    marking(id, false);
    notify("info", "已停止节点", "当前运行已终止，尚未完成的结果不会写入画布。");
  };

  const actions: BoardActions = {
    runVideo: (id) => void runVideo(id),
    stopVideo,
    videoTask: (id) => {
      const taskId = project.nodes.find((entry) => entry.id === id)?.taskId;
      return taskId ? tasks.find((task) => task.id === taskId) : undefined;
    },
    busy,
    edit: (id, edit) => change((current) => replaceNode(current, id, edit)),
    addMedia: (id) => void addMedia(id),
    runImage: (id) => void runImage(id, { from: "node" }),
    textToImage,
  };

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
          {PICKER_KINDS[board].map((kind) => (
            <button key={kind} type="button" className="vl-button" title={KIND_DESCRIPTIONS[kind]} onClick={() => addNode(kind)}>
              <Plus size={14} aria-hidden="true" /> {kindLabel(kind, board)}
            </button>
          ))}
        </div>
        <span className="vl-canvas__project">{project.name}</span>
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
      </header>
      <div className="vl-canvas__surface" ref={surface} onWheel={onWheel}>
        <BoardActionsContext.Provider value={actions}>
          <ReactFlow<BoardFlowNode>
            nodes={flowNodes}
            edges={flowEdges}
            nodeTypes={NODE_TYPES}
            viewport={project.viewport}
            onViewportChange={setViewport}
            minZoom={MIN_ZOOM}
            maxZoom={MAX_ZOOM}
            zoomOnScroll={false}
            zoomOnDoubleClick={false}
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
              setDragOffsets({ ids: movedNodeIds(projectRef.current, start.ids), dx: nodes[0]!.position.x - start.x, dy: nodes[0]!.position.y - start.y });
            }}
            onNodeDragStop={(_event, _node, nodes) => {
              const start = dragStart.current;
              dragStart.current = null;
              setDragOffsets(null);
              if (!start) return;
              const dx = nodes[0]!.position.x - start.x;
              const dy = nodes[0]!.position.y - start.y;
              if (dx !== 0 || dy !== 0) change((current) => moveNodes(current, start.ids, dx, dy));
            }}
            proOptions={{ hideAttribution: true }}
          >
            <Background gap={24} />
          </ReactFlow>
        </BoardActionsContext.Provider>
      </div>
    </section>
  );
}
