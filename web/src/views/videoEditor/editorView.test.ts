// The editor's view steps that touch several parts at once, and its key table as the editor reads it.
import { describe, expect, it } from "vitest";
import { keyAction, type KeyPress } from "../../lib/keyTable";
import { EDITOR_KEYS, editorViewFor, editorViewReducer, type EditorView, type EditorViewAction } from "./editorView";
import { MAX_ZOOM } from "./timelineView";

const busy: EditorView = {
  ...editorViewFor("p1"),
  selectedClipId: "c1",
  playback: { playhead: 2.5, playing: true },
  dialog: "settings",
};

describe("the editor's view", () => {
  const cases: [string, EditorView, EditorViewAction, Partial<EditorView>][] = [
    ["another project clears the selection, rewinds and closes its settings", busy, { kind: "show project", projectId: "p2" },
      { projectId: "p2", selectedClipId: null, playback: { playhead: 0, playing: false }, dialog: null }],
    ["another project leaves the export dialog open", { ...busy, dialog: "export" }, { kind: "show project", projectId: "p2" },
      { dialog: "export" }],
    ["an export's progress moves the playhead along the film", { ...busy, exportProgress: 0, playback: { playhead: 0, playing: false } },
      { kind: "export progress", fraction: 0.25, duration: 8 }, { exportProgress: 0.25, playback: { playhead: 2, playing: false } }],
    ["an export starts stopped at the start", busy, { kind: "export started" },
      { exportProgress: 0, playback: { playhead: 0, playing: false } }],
    ["a saved export closes its dialog and goes back to the start",
      { ...busy, dialog: "export", exportProgress: 0.9, playback: { playhead: 7.2, playing: false } },
      { kind: "export ended", saved: true }, { dialog: null, exportProgress: null, playback: { playhead: 0, playing: false } }],
    ["a stopped export keeps its dialog open", { ...busy, dialog: "export", exportProgress: 0.4 },
      { kind: "export ended", saved: false }, { dialog: "export", exportProgress: null }],
    ["the timeline zooms no further than its bound", { ...busy, zoom: MAX_ZOOM }, { kind: "zoom", steps: 3 }, { zoom: MAX_ZOOM }],
  ];
  it.each(cases)("%s", (_name, state, action, expected) => {
    expect(editorViewReducer(state, action)).toMatchObject(expected);
  });

  // The page asks for the project it shows at every draw; the same project must not draw again.
  it("keeps the view when the shown project is shown again, and when a late frame arrives after a stop", () => {
    expect(editorViewReducer(busy, { kind: "show project", projectId: "p1" })).toBe(busy);
    const stopped = { ...busy, playback: { playhead: 1, playing: false } };
    expect(editorViewReducer(stopped, { kind: "playback", step: { kind: "advance", seconds: 0.1, duration: 4 } })).toBe(stopped);
  });
});

const press = (key: string, held: Partial<KeyPress> = {}): KeyPress => ({ key, ctrlKey: false, metaKey: false, shiftKey: false, typing: false, ...held });

it.each([
  ["Ctrl+Z", press("z", { ctrlKey: true }), "undo"],
  ["⌘+Z", press("z", { metaKey: true }), "undo"],
  ["Ctrl+Shift+Z", press("Z", { ctrlKey: true, shiftKey: true }), "redo"],
  ["Ctrl+C", press("c", { ctrlKey: true }), "copy"],
  ["Ctrl+V", press("v", { ctrlKey: true }), "paste"],
  ["B", press("b"), "cut"],
  ["Ctrl+B", press("b", { ctrlKey: true }), null],
  ["Delete", press("Delete"), "remove"],
  ["Backspace", press("Backspace"), "remove"],
  ["←", press("ArrowLeft"), "previous frame"],
  ["→", press("ArrowRight"), "next frame"],
  ["Space", press(" "), "play or pause"],
  ["B typed into a field", press("b", { typing: true }), null],
  ["Ctrl+Z typed into a field", press("z", { ctrlKey: true, typing: true }), null],
  ["Z alone", press("z"), null],
])("the editor reads %s as %s", (_name, key, action) => {
  expect(keyAction(EDITOR_KEYS, key)).toBe(action);
});
