import { describe, expect, it } from "vitest";
import {
  canvasToLayerPixel,
  commit,
  cropComposition,
  doodleLayer,
  imageLayer,
  insertAbove,
  loadComposition,
  placeLocalEdit,
  redo,
  removeLayer,
  startHistory,
  undo,
  UNDO_DEPTH,
  type Composition,
  type EditorLayer,
} from "./composition";
import { compositionOf, picture, testLayer } from "./testLayers";

const canvas = { width: 1000, height: 600 };
const blank: Composition = { width: 1000, height: 600, layers: [], strokes: [], guides: [] };

describe("loading a composition", () => {
  it("limits sizes, drops layers without a picture and keeps 24", () => {
    const layers = Array.from({ length: 30 }, (_, i) => ({ ...imageLayer(picture(`p${i}.png`), 100, 100, canvas), blendMode: i === 1 ? "plus" : "multiply" }));
    const loaded = loadComposition({ width: 9000, layers: [{ name: "no picture" }, ...layers] })!;
    expect([loaded.width, loaded.height, loaded.layers.length]).toEqual([4096, 1024, 24]);
    expect(loaded.layers[0].name).toBe("p0.png");
    expect([loaded.layers[0].blendMode, loaded.layers[1].blendMode]).toEqual(["multiply", "normal"]);
    expect(loadComposition("nonsense")).toBeNull();
  });
});

describe("undo", () => {
  it("keeps the last 40 states", () => {
    let history = startHistory({ ...blank, width: 0 });
    for (let step = 1; step <= 45; step++) history = commit(history, { ...blank, width: step });
    expect(history.past).toHaveLength(UNDO_DEPTH);
    for (let step = 0; step < 50; step++) history = undo(history);
    expect(history.present.width).toBe(5);
    history = redo(redo(history));
    expect(history.present.width).toBe(7);
    expect(commit(history, { ...blank, width: 99 }).future).toEqual([]);
  });
});

describe("layers", () => {
  it("fits a picture inside the canvas at its centre", () => {
    const layer = imageLayer(picture("a.png"), 2000, 600, canvas);
    expect([layer.x, layer.y, layer.width, layer.height]).toEqual([500, 300, 1000, 300]);
  });

  it("shows the source layers again when the expansion result goes and nothing else shows", () => {
    const source: EditorLayer = { ...imageLayer(picture("a.png"), 10, 10, canvas), visible: false };
    const result: EditorLayer = { ...imageLayer(picture("b.png"), 10, 10, canvas), expansionSourceLayerIds: [source.id] };
    const other: EditorLayer = { ...imageLayer(picture("c.png"), 10, 10, canvas), visible: false };
    expect(removeLayer({ ...blank, layers: [source, other, result] }, result.id).layers.map((l) => l.visible)).toEqual([true, false]);
    const shown = { ...other, visible: true };
    expect(removeLayer({ ...blank, layers: [source, shown, result] }, result.id).layers.map((l) => l.visible)).toEqual([false, true]);
  });

  it.each([
    [{ rotation: 0, flipX: false, flipY: false }, { x: 150, y: 100 }, { x: 75, y: 25 }],
    [{ rotation: 0, flipX: true, flipY: false }, { x: 150, y: 100 }, { x: 25, y: 25 }],
    [{ rotation: 0, flipX: false, flipY: true }, { x: 150, y: 100 }, { x: 75, y: 75 }],
    // Turned a quarter clockwise, the canvas's bottom-right corner shows the picture's top-right one.
    [{ rotation: 90, flipX: false, flipY: false }, { x: 200, y: 250 }, { x: 100, y: 0 }],
    [{ rotation: 0, flipX: false, flipY: false }, { x: 100, y: 150 }, { x: 50, y: 50 }],
  ])("maps canvas points into a layer's pixels %o", (change, point, expected) => {
    // A 100 × 100 layer drawn at 200 × 200 around (100, 150) in the canvas.
    const layer = { ...imageLayer(picture("a.png"), 100, 100, canvas), x: 100, y: 150, width: 200, height: 200, ...change };
    const mapped = canvasToLayerPixel(layer, 100, 100, point);
    expect([Math.round(mapped.x * 1e9) / 1e9, Math.round(mapped.y * 1e9) / 1e9]).toEqual([expected.x, expected.y]);
  });

  it("moves layers and strokes with the crop's origin", () => {
    const layer = imageLayer(picture("a.png"), 100, 100, canvas);
    const cropped = cropComposition({ ...blank, layers: [layer], selection: [{ x: 10, y: 10 }] }, { x: -50, y: 20, width: 1100, height: 580 });
    expect([cropped.width, cropped.height, cropped.layers[0].x, cropped.layers[0].y, cropped.selection]).toEqual([1100, 580, 550, 280, [{ x: 60, y: -10 }]]);
  });

  it("keeps the guides on the same picture content through a crop and drops those left outside", () => {
    const guides = [
      { axis: "vertical" as const, position: 500 },
      { axis: "vertical" as const, position: 900 },
      { axis: "horizontal" as const, position: 30 },
      { axis: "horizontal" as const, position: 10 },
    ];
    const cropped = cropComposition({ ...blank, guides }, { x: 100, y: 20, width: 700, height: 500 });
    expect(cropped.guides).toEqual([
      { axis: "vertical", position: 400 },
      { axis: "horizontal", position: 10 },
    ]);
  });

  it("puts layers inserted above a group member into its group", () => {
    const composition = compositionOf([testLayer("a", { groupId: "g1" }), testLayer("b", { groupId: "g1" }), testLayer("c")]);
    const inserted = (belowId: string | null) => insertAbove(composition, belowId, [testLayer("n")]).layers.map((layer) => `${layer.id}${layer.groupId ?? ""}`);
    expect(inserted("a")).toEqual(["ag1", "ng1", "bg1", "c"]);
    expect(inserted("c")).toEqual(["ag1", "bg1", "c", "n"]);
    expect(inserted(null)).toEqual(["ag1", "bg1", "c", "n"]);
  });
});

describe("placing a local edit's result", () => {
  const merged = picture("merged.png");
  const stack = () =>
    compositionOf([testLayer("under"), testLayer("edited", { paintStrokes: [{ id: "s", points: [], color: "#000", size: 1, layerWidth: 1, layerHeight: 1 }] }), testLayer("over")], {
      selection: [{ x: 1, y: 1 }],
    });

  it("puts a stroke-free copy right above an edited image layer and hides the original", () => {
    const placed = placeLocalEdit(stack(), "edited", merged, "new");
    expect(placed.layers.map((layer) => [layer.id, layer.visible])).toEqual([["under", true], ["edited", false], ["new", true], ["over", true]]);
    const copy = placed.layers[2];
    expect([copy.reference.path, copy.name, copy.paintStrokes, copy.x, copy.width]).toEqual(["/pictures/merged.png", "merged.png", [], 500, 100]);
    expect(placed.selection).toBeUndefined();
  });

  it("puts a canvas-size layer on top of all from a doodle layer and hides every other layer", () => {
    const composition = stack();
    composition.layers[1] = { ...composition.layers[1], paintOnly: true };
    const placed = placeLocalEdit(composition, "edited", merged, "new");
    expect(placed.layers.map((layer) => [layer.id, layer.visible])).toEqual([["under", false], ["edited", false], ["over", false], ["new", true]]);
    const result = placed.layers[3];
    expect([result.x, result.y, result.width, result.height, result.paintOnly]).toEqual([500, 300, 1000, 600, undefined]);
    expect(placed.selection).toBeUndefined();
  });

  it("leaves the composition alone when the edited layer is gone", () => {
    const composition = stack();
    expect(placeLocalEdit(composition, "missing", merged, "new")).toBe(composition);
  });
});

describe("doodle layers", () => {
  it("cover the whole canvas, transparent sheet and all, and carry only strokes", () => {
    const layer = doodleLayer(picture("涂鸦.png"), { width: 1000, height: 600 });
    expect([layer.x, layer.y, layer.width, layer.height, layer.paintOnly, layer.paintStrokes]).toEqual([500, 300, 1000, 600, true, []]);
  });
});
