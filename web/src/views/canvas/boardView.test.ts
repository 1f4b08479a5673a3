// The board's view steps and its key table as the board reads them.
import { describe, expect, it } from "vitest";
import { keyAction, type KeyPress } from "../../lib/keyTable";
import { BOARD_KEYS, boardViewOn, boardViewReducer, type BoardView, type BoardViewAction } from "./boardView";

const picked: BoardView = { ...boardViewOn("video"), selected: ["a", "b"], selectedLink: "a->b" };

describe("the board's view", () => {
  const cases: [string, BoardView, BoardViewAction, Partial<BoardView>][] = [
    ["another board leaves the nodes of this one unselected", picked, { kind: "switch board", board: "image" }, { board: "image", selected: [] }],
    ["picking a node adds it and lets the link go", picked, { kind: "pick nodes", picks: [{ id: "c", selected: true }] },
      { selected: ["a", "b", "c"], selectedLink: null }],
    ["letting a node go keeps the picked link", picked, { kind: "pick nodes", picks: [{ id: "a", selected: false }] },
      { selected: ["b"], selectedLink: "a->b" }],
    // React Flow reports the new link picked before the old one let go.
    ["letting another link go keeps the picked one", picked, { kind: "pick link", id: "x->y", selected: false }, { selectedLink: "a->b" }],
    ["letting the picked link go clears it", picked, { kind: "pick link", id: "a->b", selected: false }, { selectedLink: null }],
    ["Escape's clearing lets nodes and link go", picked, { kind: "clear selection" }, { selected: [], selectedLink: null }],
    ["a failed group run marks its node", { ...picked, runningGroup: "g1" }, { kind: "mark", ids: ["n3"] }, { marked: new Set(["n3"]) }],
  ];
  it.each(cases)("%s", (_name, state, action, expected) => {
    expect(boardViewReducer(state, action)).toMatchObject(expected);
  });

  // React Flow reports sizes at every draw; a report that changes nothing must not draw the board again.
  it("keeps the record for a measure that changes nothing and for no picks", () => {
    const measured = boardViewReducer(picked, { kind: "measured", sizes: [{ id: "a", width: 400, height: 300 }] });
    expect(measured.measuredSizes.get("a")).toEqual({ width: 400, height: 300 });
    expect(boardViewReducer(measured, { kind: "measured", sizes: [{ id: "a", width: 400, height: 300 }] })).toBe(measured);
    expect(boardViewReducer(measured, { kind: "pick nodes", picks: [] })).toBe(measured);
    expect(boardViewReducer(measured, { kind: "pick link", id: "other", selected: false })).toBe(measured);
  });
});

const press = (key: string, held: Partial<KeyPress> = {}): KeyPress => ({ key, ctrlKey: false, metaKey: false, shiftKey: false, typing: false, ...held });

it.each([
  ["Ctrl+Z", press("z", { ctrlKey: true }), "undo"],
  ["⌘+Shift+Z", press("Z", { metaKey: true, shiftKey: true }), "undo"],
  ["Ctrl+D", press("d", { ctrlKey: true }), "duplicate"],
  ["Ctrl+G", press("g", { ctrlKey: true }), "group"],
  ["Escape", press("Escape"), "clear selection"],
  ["Delete", press("Delete"), "delete"],
  ["Backspace", press("Backspace"), "delete"],
  ["D alone", press("d"), null],
  ["Backspace in a field", press("Backspace", { typing: true }), null],
  ["Ctrl+Z in a field", press("z", { ctrlKey: true, typing: true }), null],
])("the board reads %s as %s", (_name, key, action) => {
  expect(keyAction(BOARD_KEYS, key)).toBe(action);
});
