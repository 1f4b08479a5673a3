import { describe, expect, it } from "vitest";
import type { CanvasNode, CanvasProject, NodeKind, BoardId } from "./boardRecords";
import { DOCK_GAP, dropNodes } from "./docking";
import { counter, link, node, project } from "./testBoard";

// Nodes are drawn 200 high (their content), whatever their record says; widths are the record's.
const drawn = (entry: CanvasNode) => ({ width: entry.width, height: 200 });
const at = (id: string, kind: NodeKind | null, x: number, y: number, board: BoardId = "video") => node(id, kind, board, { position: { x, y } });
const positionOf = (board: CanvasProject, id: string) => board.nodes.find((entry) => entry.id === id)!.position;
const docks = (board: CanvasProject) => board.links.filter((entry) => entry.mode !== "wire").map((entry) => [entry.sourceId, entry.targetId, entry.side]);

// Drops `dragged` so that it ends at `to` (from wherever it stood).
function dropAt(board: CanvasProject, dragged: string, to: { x: number; y: number }) {
  const from = positionOf(board, dragged);
  return dropNodes(board, [dragged], to.x - from.x, to.y - from.y, drawn, counter("dock"));
}

describe("docking a dropped node", () => {
  // The video output node stands at x 1000; a prompt node is 400 wide.
  it.each([
    ["a prompt 20 short of the output's left edge", "prompt", "p", { x: 580, y: 0 }, [["p", "out", "left"]], { x: 1000 - 400 - DOCK_GAP, y: 0 }],
    ["a prompt pushed 20 into the output", "prompt", "p", { x: 620, y: 30 }, [["p", "out", "left"]], { x: 590, y: 30 }],
    ["a prompt 50 away", "prompt", "p", { x: 550, y: 0 }, [], { x: 550, y: 0 }],
    ["a prompt facing the output by only 30", "prompt", "p", { x: 590, y: 170 }, [], { x: 590, y: 170 }],
    ["a media node, which may not feed a video output", "media", "p", { x: 590, y: 0 }, [], { x: 590, y: 0 }],
    ["an untyped node", null, "p", { x: 590, y: 0 }, [], { x: 590, y: 0 }],
  ] as const)("%s", (_case, kind, dragged, to, expected, snapped) => {
    const board = project([at("p", kind, 0, 500), at("out", "result", 1000, 0)]);
    const after = dropAt(board, dragged, to);
    expect(docks(after)).toEqual(expected);
    expect(positionOf(after, dragged)).toEqual(snapped);
    expect(positionOf(after, "out")).toEqual({ x: 1000, y: 0 });
  });

  it("docks the downstream node dropped against the upstream node's right edge", () => {
    const board = project([at("p", "prompt", 0, 0), at("out", "result", 2000, 0)]);
    const after = dropAt(board, "out", { x: 430, y: -40 });
    expect(docks(after)).toEqual([["p", "out", "left"]]);
    expect(positionOf(after, "out")).toEqual({ x: 400 + DOCK_GAP, y: -40 });
    expect(after.links[0]).toMatchObject({ id: "dock-1", mode: "dock" });
  });

  it("docks an image on a storyboard's top side by the height the image is drawn at", () => {
    // The record says 663 high; the node is drawn 200 high, so its bottom edge is 20 above the storyboard.
    const board = project([at("img", "media", 900, 900), at("sb", "storyboard", 0, 220)]);
    const after = dropAt(board, "img", { x: 30, y: 0 });
    expect(docks(after)).toEqual([["img", "sb", "top"]]);
    expect(positionOf(after, "img")).toEqual({ x: 30, y: 220 - 200 - DOCK_GAP });
    // An image beside the storyboard's left side does not dock: images feed it from the top.
    expect(docks(dropAt(board, "img", { x: -410, y: 220 }))).toEqual([]);
  });

  it.each([
    ["would close a cycle", [link("a", "b")], "b", { x: -410, y: 0 }],
    ["are already joined by a wire", [link("b", "a")], "b", { x: -410, y: 0 }],
  ])("does not dock two prompt nodes that %s", (_case, links, dragged, to) => {
    const board = project([at("a", "prompt", 0, 0), at("b", "prompt", 0, 900)], links);
    expect(dropAt(board, dragged, to).links).toEqual(links);
  });

  it("does not dock across boards, nor a selection of several nodes", () => {
    const boards = project([at("p", "prompt", 0, 500, "image"), at("out", "result", 1000, 0)]);
    expect(docks(dropAt(boards, "p", { x: 590, y: 0 }))).toEqual([]);
    const board = project([at("p", "prompt", 0, 500), at("q", "prompt", 0, 1500), at("out", "result", 1000, 0)]);
    expect(docks(dropNodes(board, ["p", "q"], 590, -500, drawn, counter()))).toEqual([]);
  });

  it("picks the closest of two edges the node is dropped between", () => {
    // An image result node between a prompt (left, 30 away) and another image node (right, 12 away).
    const board = project([at("p", "prompt", 0, 0, "image"), at("img", "result", 0, 900, "image"), at("next", "result", 842, 0, "image")]);
    const after = dropAt(board, "img", { x: 430, y: 0 });
    expect(docks(after)).toEqual([["img", "next", "left"]]);
    expect(positionOf(after, "img")).toEqual({ x: 842 - 400 - DOCK_GAP, y: 0 });
  });
});

describe("docked nodes moving together and apart", () => {
  const docked = project([at("p", "prompt", 590, 0), at("out", "result", 1000, 0), at("other", "prompt", 0, 2000)], [link("p", "out", "dock")]);

  it("takes the docked prompt along when the output node is dragged, and keeps them docked", () => {
    const after = dropNodes(docked, ["out"], 300, 120, drawn, counter());
    expect(positionOf(after, "out")).toEqual({ x: 1300, y: 120 });
    expect(positionOf(after, "p")).toEqual({ x: 890, y: 120 });
    expect(after.links).toEqual(docked.links);
  });

  it.each([
    ["pulled away", 0, 400, []],
    ["nudged along the edge", 0, 60, [["p", "out", "left"]]],
    ["nudged off the gap", -15, 0, [["p", "out", "left"]]],
  ])("a docked prompt %s", (_case, dx, dy, expected) => {
    const after = dropNodes(docked, ["p"], dx, dy, drawn, counter());
    expect(docks(after)).toEqual(expected);
    // A node still docked keeps the docking gap.
    if (expected.length > 0) expect(positionOf(after, "p").x).toBe(1000 - 400 - DOCK_GAP);
  });

  it("lets a selection dragged off its docked partner go, and keeps the dock when both move", () => {
    expect(docks(dropNodes(docked, ["p", "other"], 0, 500, drawn, counter()))).toEqual([]);
    expect(docks(dropNodes(docked, ["p", "out"], 0, 500, drawn, counter()))).toEqual([["p", "out", "left"]]);
  });
});
