// The board's nodes and links as React Flow draws them. A big board is redrawn on every frame of a pan or a
// drag, so each node and link keeps its flow object (and React Flow skips it) until something it shows changed.

import type { Edge } from "@xyflow/react";
import { useMemo, useState, useSyncExternalStore } from "react";
import { boardOf, clampSize, drawnHeight, type BoardId, type CanvasLink, type CanvasNode, type HistoryEntry } from "./board/boardRecords";
import type { BoardFlowNode } from "./boardActions";
import { flowType } from "./BoardNodes";
import { liveResize, type LiveBox } from "./liveResize";
import { linkTargetHandle } from "./nodes/storyboard/storyboardRun";
import { edgeEnds, type EdgeEnds, type NodeBox } from "./board/edgeEnds";

export interface DragOffsets {
  ids: Set<string>;
  dx: number;
  dy: number;
}

// The size React Flow measured for each node. The board's nodes are rebuilt from the project record, which does
// not hold it; a node handed back without its measured size is hidden again until measured, and its handles
// stop taking links.
export type MeasuredSizes = ReadonlyMap<string, { width: number; height: number }>;

interface NodeEntry {
  node: CanvasNode;
  measured: { width: number; height: number } | undefined;
  fact: HistoryEntry | undefined;
  selected: boolean;
  dx: number;
  dy: number;
  flow: BoardFlowNode;
}

const numberOrNone = (value: unknown) => (typeof value === "number" ? value : undefined);

function flowNode(
  node: CanvasNode,
  measured: { width: number; height: number } | undefined,
  fact: HistoryEntry | undefined,
  selected: boolean,
  dx: number,
  dy: number,
  live: LiveBox | null,
): BoardFlowNode {
  const height = live ? live.height : drawnHeight(node);
  return {
    ...(measured ? { measured } : {}),
    id: node.id,
    type: flowType(node),
    position: live ? { x: live.x, y: live.y } : dx === 0 && dy === 0 ? node.position : { x: node.position.x + dx, y: node.position.y + dy },
    data: {
      node,
      result: fact ? { width: numberOrNone(fact.width), height: numberOrNone(fact.height), durationMs: numberOrNone(fact.durationMs) } : undefined,
    },
    selected,
    // A node given a height keeps it and scrolls its body; the others are as tall as their content.
    ...(height === undefined ? {} : { className: "vl-board-flow--sized" }),
    style: { width: live ? live.width : clampSize(node.width, node.height).width, ...(height === undefined ? {} : { height }) },
  };
}

// The flow objects of the last drawing, by id: an entry whose inputs are the same objects is handed back as it
// was. Each call keeps only the ids it was asked for, so a removed node or link is forgotten.
class KeptEntries<Entry> {
  private entries = new Map<string, Entry>();

  keep(ids: readonly string[], reuse: (id: string, old: Entry | undefined) => Entry): Entry[] {
    const next = new Map<string, Entry>();
    const kept = ids.map((id) => {
      const entry = reuse(id, this.entries.get(id));
      next.set(id, entry);
      return entry;
    });
    this.entries = next;
    return kept;
  }
}

export function useFlowNodes(
  nodes: readonly CanvasNode[],
  board: BoardId,
  selected: readonly string[],
  dragOffsets: DragOffsets | null,
  history: readonly HistoryEntry[],
  measuredSizes: MeasuredSizes,
): BoardFlowNode[] {
  const [cache] = useState(() => new KeptEntries<NodeEntry>());
  const live = useSyncExternalStore(liveResize.subscribe, liveResize.current);
  const facts = useMemo(() => new Map(history.map((entry) => [entry.reference.id, entry])), [history]);
  return useMemo(() => {
    const picked = new Set(selected);
    const shown = new Map(nodes.filter((node) => boardOf(node) === board).map((node) => [node.id, node]));
    return cache
      .keep([...shown.keys()], (id, old) => {
        const node = shown.get(id)!;
        const shifted = dragOffsets?.ids.has(node.id) ?? false;
        const dx = shifted ? dragOffsets!.dx : 0;
        const dy = shifted ? dragOffsets!.dy : 0;
        const fact = node.resultOutput ? facts.get(node.resultOutput.id) : undefined;
        const isSelected = picked.has(node.id);
        const measured = measuredSizes.get(node.id);
        const resizing = live?.id === node.id ? live : null;
        return !resizing && old && old.node === node && old.measured === measured && old.fact === fact && old.selected === isSelected && old.dx === dx && old.dy === dy
          ? old
          : { node, measured, fact, selected: isSelected, dx, dy, flow: flowNode(node, measured, fact, isSelected, dx, dy, resizing) };
      })
      .map((entry) => entry.flow);
  }, [cache, nodes, board, selected, dragOffsets, facts, measuredSizes, live]);
}

interface EdgeEntry {
  link: CanvasLink;
  selected: boolean;
  ends: EdgeEnds;
  edge: Edge;
}

// Where a node is drawn: moved by a drag under way, as large as React Flow measured it (its record until then).
export function drawnBox(node: CanvasNode, measuredSizes: MeasuredSizes, dragOffsets: DragOffsets | null): NodeBox {
  const shifted = dragOffsets?.ids.has(node.id) ?? false;
  const size = measuredSizes.get(node.id) ?? { width: clampSize(node.width, node.height).width, height: drawnHeight(node) ?? clampSize(node.width, node.height).height };
  return {
    x: node.position.x + (shifted ? dragOffsets!.dx : 0),
    y: node.position.y + (shifted ? dragOffsets!.dy : 0),
    ...size,
  };
}

export function useFlowEdges(
  nodes: readonly CanvasNode[],
  links: readonly CanvasLink[],
  board: BoardId,
  selectedLink: string | null,
  measuredSizes: MeasuredSizes,
  dragOffsets: DragOffsets | null,
): Edge[] {
  const [cache] = useState(() => new KeptEntries<EdgeEntry>());
  const onBoard = useMemo(() => new Map(nodes.filter((node) => boardOf(node) === board).map((node) => [node.id, node])), [nodes, board]);
  return useMemo(() => {
    const shown = new Map(links.filter((link) => onBoard.has(link.sourceId) && onBoard.has(link.targetId)).map((link) => [link.id, link]));
    return cache
      .keep([...shown.keys()], (id, old) => {
        const link = shown.get(id)!;
        const selected = link.id === selectedLink;
        const source = onBoard.get(link.sourceId)!;
        const target = onBoard.get(link.targetId)!;
        // The end follows the target's kind, which the node-type menu may change under a link, and the sides
        // follow where the two nodes are drawn.
        const ends = edgeEnds(drawnBox(source, measuredSizes, dragOffsets), drawnBox(target, measuredSizes, dragOffsets), linkTargetHandle(link, target));
        return old && old.link === link && old.selected === selected && old.ends.sourceHandle === ends.sourceHandle && old.ends.targetHandle === ends.targetHandle
          ? old
          : {
              link,
              selected,
              ends,
              edge: {
                id: link.id,
                source: link.sourceId,
                target: link.targetId,
                sourceHandle: ends.sourceHandle,
                targetHandle: ends.targetHandle,
                selected,
                className: link.mode === "wire" ? "vl-board-link" : "vl-board-link vl-board-link--dock",
              },
            };
      })
      .map((entry) => entry.edge);
  }, [cache, links, onBoard, selectedLink, measuredSizes, dragOffsets]);
}
