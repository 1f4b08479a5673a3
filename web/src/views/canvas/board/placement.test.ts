import { describe, expect, it } from "vitest";
import { edgeEnds, SOURCE_LEFT_HANDLE, TARGET_RIGHT_HANDLE, type NodeBox } from "./edgeEnds";
import { PLACEMENT_GAP, placeNewNode, visibleWorld } from "./placement";

const box = (x: number, y: number, width = 400, height = 300): NodeBox => ({ x, y, width, height });
const NODE = { width: 400, height: 663 };
// A screen of 1200 × 800 at zoom 0.5 shows the world from (0, 0) to (2400, 1600).
const VIEW = visibleWorld({ x: 0, y: 0, zoom: 0.5 }, { width: 1200, height: 800 });

const overlaps = (a: NodeBox, b: NodeBox, gap = 0) =>
  a.x < b.x + b.width + gap && b.x < a.x + a.width + gap && a.y < b.y + b.height + gap && b.y < a.y + a.height + gap;
const inView = (at: { x: number; y: number }, view: NodeBox) =>
  at.x >= view.x && at.x + NODE.width <= view.x + view.width && at.y >= view.y && at.y + 120 <= view.y + view.height;

// Adds `count` nodes one after another, each placed among those before it as the board draws them: a new node
// is drawn 300 high, as tall as its content, though its record says 663.
function addInRow(count: number, view: NodeBox, zoom: number): NodeBox[] {
  const placed: NodeBox[] = [];
  for (let i = 0; i < count; i += 1) placed.push({ ...placeNewNode(NODE, placed, view, zoom), width: NODE.width, height: 300 });
  return placed;
}

describe("placing a node added from the toolbar", () => {
  it("puts the first node in the middle of the view", () => {
    expect(visibleWorld({ x: 100, y: -50, zoom: 2 }, { width: 800, height: 600 })).toEqual({ x: -50, y: 25, width: 400, height: 300 });
    expect(placeNewNode(NODE, [], VIEW, 0.5)).toEqual({ x: 1000, y: 800 - 663 / 2 });
  });

  it.each([
    ["at zoom 0.5", VIEW, 0.5, 5],
    ["zoomed in on a panned view", visibleWorld({ x: -3000, y: 500, zoom: 1 }, { width: 1200, height: 800 }), 1, 2],
    ["zoomed far out", visibleWorld({ x: 0, y: 0, zoom: 0.28 }, { width: 1200, height: 800 }), 0.28, 12],
  ])("keeps nodes added in a row apart and in view %s", (_case, view, zoom, count) => {
    const placed = addInRow(count, view, zoom);
    for (const [index, node] of placed.entries()) {
      expect(inView(node, view), `node ${index} in view`).toBe(true);
      for (const other of placed.slice(0, index)) expect(overlaps(node, other, PLACEMENT_GAP - 1), `node ${index}`).toBe(false);
    }
  });

  it("finds the free room beside nodes the user already placed, closest to the middle", () => {
    const middle = box(1000, 650, 400, 300);
    const at = placeNewNode(NODE, [middle], VIEW, 0.5);
    expect(overlaps({ ...at, ...NODE }, middle, PLACEMENT_GAP - 1)).toBe(false);
    // Right or left of the one in the middle, at about its height: not a far corner.
    expect(Math.abs(at.y - (800 - 663 / 2))).toBeLessThan(100);
  });

  it("with the view full, still stays in view and covers less of the others than the middle would", () => {
    const view = visibleWorld({ x: 0, y: 0, zoom: 1 }, { width: 900, height: 700 });
    const crowd = [box(0, 0, 440, 700), box(460, 0, 440, 300), box(460, 320, 440, 380)];
    const area = (at: { x: number; y: number }) =>
      crowd.reduce((sum, other) => sum + Math.max(0, Math.min(at.x + NODE.width, other.x + other.width) - Math.max(at.x, other.x)) * Math.max(0, Math.min(at.y + NODE.height, other.y + other.height) - Math.max(at.y, other.y)), 0);
    const at = placeNewNode(NODE, crowd, view, 1);
    expect(inView(at, view)).toBe(true);
    expect(area(at)).toBeLessThan(area(placeNewNode(NODE, [], view, 1)) * 0.75);
  });

  it("puts a node wider than the view at the view's left edge", () => {
    const view = visibleWorld({ x: 0, y: 0, zoom: 1.7 }, { width: 500, height: 400 });
    expect(placeNewNode(NODE, [], view, 1.7).x).toBeCloseTo(16 / 1.7);
  });
});

describe("the sides a link is drawn between", () => {
  const source = box(0, 0);
  it.each([
    ["a target to the right: right side into left side", box(600, 0), null, { sourceHandle: null, targetHandle: null }],
    ["a target just touching on the right", box(400, 300), null, { sourceHandle: null, targetHandle: null }],
    ["a target to the left: left side into right side", box(-700, 50), null, { sourceHandle: SOURCE_LEFT_HANDLE, targetHandle: TARGET_RIGHT_HANDLE }],
    ["a target below, overlapping in width: along the right sides", box(48, 400), null, { sourceHandle: null, targetHandle: TARGET_RIGHT_HANDLE }],
    ["a target dropped on the source", box(48, 48), null, { sourceHandle: null, targetHandle: TARGET_RIGHT_HANDLE }],
    ["the storyboard's own picture handle, wherever it is", box(-700, 0), "top", { sourceHandle: null, targetHandle: "top" }],
  ] as const)("%s", (_case, target, own, expected) => {
    expect(edgeEnds(source, target, own)).toEqual(expected);
  });
});
