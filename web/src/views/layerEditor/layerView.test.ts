// The layer editor's view steps that change several parts at once, and its key table as the editor reads it.
import { describe, expect, it } from "vitest";
import { keyAction, type KeyPress } from "../../lib/keyTable";
import { FRESH_VIEW, LAYER_KEYS, layerViewReducer, type LayerView, type LayerViewAction } from "./layerView";

const cropping: LayerView = { ...FRESH_VIEW, tool: "crop", cropRatio: "16:9", cropFrame: { x: 10, y: 10, width: 50, height: 40 }, pan: { x: 30, y: -20 } };

describe("the layer editor's view", () => {
  const cases: [string, LayerView, LayerViewAction, Partial<LayerView>][] = [
    ["the crop tool starts with a free frame over the whole canvas", { ...FRESH_VIEW, cropRatio: "1:1" },
      { kind: "choose tool", tool: "crop", canvas: { width: 800, height: 600 } },
      { tool: "crop", cropRatio: "free", cropFrame: { x: 0, y: 0, width: 800, height: 600 } }],
    ["another tool drops the crop frame", cropping, { kind: "choose tool", tool: "brush", canvas: { width: 800, height: 600 } },
      { tool: "brush", cropFrame: null }],
    ["an applied crop goes back to moving and shows the whole picture", cropping, { kind: "crop applied" },
      { tool: "move", cropFrame: null, pan: { x: 0, y: 0 } }],
    ["a cancelled crop keeps where the stage was moved", cropping, { kind: "crop cancelled" },
      { tool: "move", cropFrame: null, pan: { x: 30, y: -20 } }],
    ["a doodle's new sheet is selected and takes the brush", FRESH_VIEW, { kind: "layer added", layerId: "l9", doodle: true },
      { selectedId: "l9", tool: "brush" }],
    ["a new picture layer is selected and keeps the tool", { ...FRESH_VIEW, tool: "lasso" }, { kind: "layer added", layerId: "l9", doodle: false },
      { selectedId: "l9", tool: "lasso" }],
    ["an operation starting clears the last message", { ...FRESH_VIEW, message: { tone: "error", text: "失败" } },
      { kind: "operation started", label: "正在保存图片" }, { busy: "正在保存图片", message: null }],
  ];
  it.each(cases)("%s", (_name, state, action, expected) => {
    expect(layerViewReducer(state, action)).toMatchObject(expected);
  });

  // Space repeats while held; a part set to what it holds must not draw the editor again.
  it("keeps the view when a part is set to what it holds", () => {
    const held = layerViewReducer(FRESH_VIEW, { kind: "set", field: "spaceHeld", value: true });
    expect(held.spaceHeld).toBe(true);
    expect(layerViewReducer(held, { kind: "set", field: "spaceHeld", value: true })).toBe(held);
  });
});

const press = (key: string, held: Partial<KeyPress> = {}): KeyPress => ({ key, ctrlKey: false, metaKey: false, shiftKey: false, typing: false, ...held });

it.each([
  ["Ctrl+S", press("s", { ctrlKey: true }), { kind: "save" }],
  ["Ctrl+S from a field", press("s", { ctrlKey: true, typing: true }), { kind: "save" }],
  ["Ctrl+Z", press("z", { ctrlKey: true }), { kind: "undo" }],
  ["⌘+Shift+Z", press("Z", { metaKey: true, shiftKey: true }), { kind: "redo" }],
  ["Ctrl+J", press("j", { ctrlKey: true }), { kind: "duplicate layer" }],
  ["Ctrl+D", press("d", { ctrlKey: true }), { kind: "drop selection" }],
  ["Space", press(" "), { kind: "hold hand" }],
  ["Space in a field", press(" ", { typing: true }), null],
  ["Enter", press("Enter"), { kind: "apply crop" }],
  ["Escape", press("Escape"), { kind: "cancel crop" }],
  ["B", press("b"), { kind: "tool", tool: "brush" }],
  ["H", press("h"), { kind: "tool", tool: "hand" }],
  ["B in a field", press("b", { typing: true }), null],
  ["Ctrl+B", press("b", { ctrlKey: true }), null],
  ["C (crop is chosen from the bar)", press("c"), null],
])("the layer editor reads %s as %j", (_name, key, action) => {
  expect(keyAction(LAYER_KEYS, key)).toEqual(action);
});
