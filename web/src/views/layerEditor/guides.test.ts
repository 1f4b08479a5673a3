import { describe, expect, it } from "vitest";
import type { Guide } from "./composition";
import { addGuide, boxAround, moveGuide, snapToGuides } from "./guides";
import { compositionOf } from "./testLayers";

const vertical = (position: number): Guide => ({ axis: "vertical", position });
const horizontal = (position: number): Guide => ({ axis: "horizontal", position });

describe("making and moving guides", () => {
  it("adds a guide through the middle of the canvas on its own axis", () => {
    const added = addGuide(addGuide(compositionOf([], { width: 1001, height: 600 }), "vertical"), "horizontal");
    expect(added.guides).toEqual([vertical(501), horizontal(300)]);
  });

  it.each([
    // index, position, guides after
    [0, 250.4, [vertical(250), horizontal(300)]],
    [0, 1000, [vertical(1000), horizontal(300)]],
    // Dragged past the canvas edge on its own axis, a guide goes away.
    [0, 1000.5, [horizontal(300)]],
    [0, -1, [horizontal(300)]],
    // A horizontal guide is limited by the height, not the width.
    [1, 700, [vertical(500)]],
    [1, 600, [vertical(500), horizontal(600)]],
    [5, 10, [vertical(500), horizontal(300)]],
    [0, Number.NaN, [vertical(500), horizontal(300)]],
  ])("moves guide %i to %d", (index, position, expected) => {
    const composition = compositionOf([], { guides: [vertical(500), horizontal(300)] });
    expect(moveGuide(composition, index, position).guides).toEqual(expected);
  });
});

describe("snapping to guides", () => {
  it("measures the upright box around layers, rotation included", () => {
    const flat = { x: 100, y: 50, width: 40, height: 20, rotation: 0 };
    expect(boxAround([flat])).toEqual({ left: 80, top: 40, right: 120, bottom: 60 });
    const turned = boxAround([{ ...flat, rotation: 90 }])!;
    expect([turned.left, turned.top, turned.right, turned.bottom].map((v) => Math.round(v * 1e9) / 1e9)).toEqual([90, 30, 110, 70]);
    // A group snaps by the box around all its members.
    expect(boxAround([flat, { ...flat, x: 300, y: 200 }])).toEqual({ left: 80, top: 40, right: 320, bottom: 210 });
    expect(boxAround([])).toBeNull();
  });

  const box = { left: 100, top: 100, right: 200, bottom: 160 };
  it.each([
    ["no guides", [], 8, { dx: 0, dy: 0 }],
    ["left edge onto a vertical guide", [vertical(95)], 8, { dx: -5, dy: 0 }],
    ["centre onto a vertical guide", [vertical(153)], 8, { dx: 3, dy: 0 }],
    ["right edge onto a vertical guide", [vertical(208)], 8, { dx: 8, dy: 0 }],
    ["out of reach", [vertical(209)], 8, { dx: 0, dy: 0 }],
    ["the nearest of several pulls", [vertical(94), vertical(203)], 8, { dx: 3, dy: 0 }],
    ["horizontal guides pull up and down only", [horizontal(133), horizontal(300)], 8, { dx: 0, dy: 3 }],
    ["both axes at once", [vertical(99), horizontal(165)], 8, { dx: -1, dy: 5 }],
    ["a vertical guide never pulls vertically", [vertical(101)], 8, { dx: 1, dy: 0 }],
    ["no reach, no snap", [vertical(101)], 0, { dx: 0, dy: 0 }],
  ])("%s", (_, guides, reach, expected) => {
    expect(snapToGuides(box, guides as Guide[], reach)).toEqual(expected);
  });
});
