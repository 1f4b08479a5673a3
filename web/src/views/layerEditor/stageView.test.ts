import { describe, expect, it } from "vitest";
import { activeTool, FITTED, panBy } from "./stageView";

const stage = { width: 800, height: 600 };

describe("panning with the hand", () => {
  it.each([
    // pan, drag, picture size, pan after
    [FITTED, [120, -40], { width: 400, height: 300 }, { x: 120, y: -40 }],
    [{ x: 100, y: 0 }, [-250, 0], { width: 400, height: 300 }, { x: -150, y: 0 }],
    // Dragged far away, 48 screen pixels of the picture stay inside the stage: (800 + 400) / 2 − 48 = 552.
    [FITTED, [5000, -5000], { width: 400, height: 300 }, { x: 552, y: -402 }],
    // A picture narrower than 48 pixels stays whole inside.
    [FITTED, [-5000, 0], { width: 20, height: 300 }, { x: -390, y: 0 }],
    // A picture larger than the stage keeps 48 pixels of it on screen, too.
    [FITTED, [-5000, 5000], { width: 2000, height: 1000 }, { x: -1352, y: 752 }],
  ])("from %j dragged by %j", (pan, [dx, dy], frame, expected) => {
    expect(panBy(pan, dx, dy, frame, stage)).toEqual(expected);
  });

  it.each([
    ["brush", false, "brush"],
    ["brush", true, "hand"],
    ["crop", true, "hand"],
    ["hand", false, "hand"],
  ])("with %s chosen and Space held %s the pointer acts as %s", (chosen, held, expected) => {
    expect(activeTool(chosen, held)).toBe(expected);
  });
});
