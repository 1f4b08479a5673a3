// Zoom and paste: the board's view-side rules.
import { describe, expect, it } from "vitest";
import { pasteAction, placeMedia, placePromptText, type HistoryClip } from "./paste";
import { project, node, image } from "./testBoard";
import { fitNodes, wheelZoom, zoomAround, MAX_ZOOM, MIN_ZOOM } from "./viewport";

describe("zoom", () => {
  const view = { x: 0, y: 0, zoom: 1 };

  it.each([
    [-100000, Math.exp(0.18)],
    [100000, Math.exp(-0.18)],
    [-100, Math.exp(0.18)],
    [50, Math.exp(-0.09)],
  ])("a wheel delta of %d zooms to %d", (delta, zoom) => {
    expect(wheelZoom(view, delta, { x: 0, y: 0 }).zoom).toBeCloseTo(Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, zoom)), 6);
  });

  it("never leaves the limits however often the wheel turns, and keeps the point under the pointer", () => {
    let current = view;
    for (let index = 0; index < 50; index += 1) current = wheelZoom(current, -500, { x: 300, y: 200 });
    expect(current.zoom).toBe(MAX_ZOOM);
    for (let index = 0; index < 50; index += 1) current = wheelZoom(current, 500, { x: 300, y: 200 });
    expect(current.zoom).toBe(MIN_ZOOM);
    const anchored = zoomAround({ x: 10, y: 20, zoom: 1 }, 1.5, { x: 110, y: 220 });
    expect((110 - anchored.x) / anchored.zoom).toBeCloseTo(100);
    expect((220 - anchored.y) / anchored.zoom).toBeCloseTo(200);
  });

  it("fits the nodes with room around them and holds a large node at the lower limit", () => {
    const small = fitNodes(view, [node("a", "prompt", "video", { position: { x: 0, y: 0 }, width: 400, height: 400 })], { width: 1040, height: 620 });
    expect(small.zoom).toBeCloseTo(1);
    expect(small).toMatchObject({ x: 320, y: 110 });
    const huge = fitNodes(view, [node("a", "prompt", "video", { width: 1600, height: 1800, position: { x: 0, y: 0 } })], { width: 500, height: 400 });
    expect(huge.zoom).toBe(MIN_ZOOM);
  });
});

describe("paste", () => {
  const entry = { id: "h", title: "旧图", kind: "image" as const, reference: image("h"), prompt: "", createdAt: "t" };
  const clip = (copiedAt: number): HistoryClip => ({ entry, copiedAt });
  const now = 1_000_000_000;

  it.each([
    [{ text: "", imageCount: 0 }, clip(now - 60_000), "history"],
    [{ text: "velmora://history/h", imageCount: 0 }, clip(now - 9 * 60_000), "history"],
    [{ text: "velmora://history/h", imageCount: 0 }, clip(now - 11 * 60_000), "nothing"],
    [{ text: "一只猫", imageCount: 0 }, clip(now - 1000), "text"],
    [{ text: "  一只猫 ", imageCount: 2 }, null, "text"],
    [{ text: "", imageCount: 2 }, clip(now - 1000), "images"],
    [{ text: "   ", imageCount: 0 }, null, "nothing"],
  ])("%o with %o pastes %s", (clipboard, remembered, kind) => {
    expect(pasteAction(clipboard, remembered, now).kind).toBe(kind);
  });
});

describe("placing pasted media", () => {
  const at = (selected: string[], board: "video" | "image" = "video") => ({ board, selected, position: { x: 5, y: 6 }, newId: () => "new", now: "t" });
  const board = project([node("m", "media", "video", { references: [image("a")] }), node("p", "prompt", "image"), node("o", "result", "video")]);

  it.each([
    [["m"], "video", "m", ["a", "b"]],
    [["p"], "image", "p", ["b"]],
    // a video output holds no media, and a node of the other board is not a target
    [["o"], "video", "new", ["b"]],
    [["p"], "video", "new", ["b"]],
  ] as const)("selection %j on the %s board lands in %s", (selected, boardId, targetId, ids) => {
    const after = placeMedia(board, [image("b")], at([...selected], boardId));
    const target = after.nodes.find((n) => n.id === targetId)!;
    expect(target.references!.map((r) => r.id)).toEqual(ids);
  });

  it("makes an image node for media on the image board and a prompt node for text", () => {
    expect(placeMedia(board, [image("b")], at([], "image")).nodes.at(-1)).toMatchObject({ kind: "result", board: "image", position: { x: 5, y: 6 } });
    expect(placePromptText(board, "一只猫", at([])).nodes.at(-1)).toMatchObject({ kind: "prompt", prompt: "一只猫", title: "提示词" });
  });
});
