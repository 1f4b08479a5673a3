import { describe, expect, it } from "vitest";
import { freePlace, viewShowing, type Box } from "./placement";

const SIZE = { width: 400, height: 300 };
const at = (x: number, y: number): Box => ({ x, y, ...SIZE });

describe("where a new node goes", () => {
  it.each<[string, Box[], { x: number; y: number }]>([
    ["the wanted place on an empty board", [], { x: 0, y: 0 }],
    ["beside a node lying there", [at(0, 0)], { x: 440, y: 0 }],
    ["past a node only partly in the way", [at(200, 100)], { x: 880, y: 0 }],
    ["on the next row when the row is full", [0, 1, 2, 3, 4, 5].map((column) => at(column * 440, 0)), { x: 0, y: 340 }],
    ["the wanted place beside nodes far away", [at(5000, 5000)], { x: 0, y: 0 }],
  ])("%s", (_, taken, expected) => {
    expect(freePlace(taken, { x: 0, y: 0 }, SIZE)).toEqual(expected);
  });

  it("six nodes added in a row overlap none of the others", () => {
    const placed: Box[] = [];
    for (let index = 0; index < 6; index++) placed.push({ ...freePlace(placed, { x: 10, y: 20 }, SIZE), ...SIZE });
    for (const [index, box] of placed.entries()) {
      for (const other of placed.slice(index + 1)) {
        const apart = box.x + box.width <= other.x || other.x + other.width <= box.x || box.y + box.height <= other.y || other.y + other.height <= box.y;
        expect(apart).toBe(true);
      }
    }
  });
});

describe("the view after a node was added", () => {
  const screen = { width: 1000, height: 800 };
  it.each<[string, Box, { x: number; y: number; zoom: number }]>([
    ["stays when the node is in sight", at(100, 100), { x: 0, y: 0, zoom: 1 }],
    ["centres a node out of sight", at(1200, 0), { x: -900, y: 250, zoom: 1 }],
    ["centres at its zoom a node cut by the edge", at(1800, 0), { x: -500, y: 325, zoom: 0.5 }],
  ])("%s", (_, box, expected) => {
    const zoom = expected.zoom;
    expect(viewShowing({ x: 0, y: 0, zoom }, screen, box)).toEqual(expected);
  });
});
