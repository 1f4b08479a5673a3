// What the editor shows besides the project: the selected clip, the playback, the timeline's zoom and switches,
// the copied clips, the open dialog and the export under way. One record with one pure reducer, so a step that
// touches several of them (a project change, an export's end) changes them together; and the editor's shortcuts
// as one key table.

import type { KeyBinding } from "../../lib/keyTable";
import type { EditorClip } from "./editorProject";
import { playbackReducer, STOPPED_AT_START, type Playback, type PlaybackAction } from "./playback";
import { DEFAULT_ZOOM, stepZoom } from "./timelineView";

export type EditorDialog = "settings" | "export";

export interface EditorView {
  // The project the rest belongs to: another project starts afresh.
  projectId: string;
  selectedClipId: string | null;
  playback: Playback;
  zoom: number;
  snapping: boolean;
  compare: boolean;
  clipboard: EditorClip[];
  dialog: EditorDialog | null;
  // Where a film goes when exported.
  toCanvas: boolean;
  toLocal: boolean;
  // 0..1 while an export runs.
  exportProgress: number | null;
  // Media being read into the project.
  adding: boolean;
}

export type EditorViewAction =
  | { kind: "show project"; projectId: string }
  | { kind: "playback"; step: PlaybackAction }
  | { kind: "select"; clipId: string | null }
  | { kind: "zoom"; steps: number }
  | { kind: "switch"; name: "snapping" | "compare" | "toCanvas" | "toLocal"; on: boolean }
  | { kind: "copy"; clips: EditorClip[] }
  | { kind: "dialog"; dialog: EditorDialog | null }
  | { kind: "adding"; on: boolean }
  | { kind: "export started" }
  // The playhead shows how far the export has come.
  | { kind: "export progress"; fraction: number; duration: number }
  | { kind: "export ended"; saved: boolean };

export function editorViewFor(projectId: string): EditorView {
  return {
    projectId,
    selectedClipId: null,
    playback: STOPPED_AT_START,
    zoom: DEFAULT_ZOOM,
    snapping: true,
    compare: false,
    clipboard: [],
    dialog: null,
    toCanvas: true,
    toLocal: true,
    exportProgress: null,
    adding: false,
  };
}

const seekTo = (state: EditorView, time: number): Playback => playbackReducer(state.playback, { kind: "seek", time });

export function editorViewReducer(state: EditorView, action: EditorViewAction): EditorView {
  switch (action.kind) {
    case "show project":
      if (action.projectId === state.projectId) return state;
      // The export dialog stays: an export is not tied to the project shown.
      return {
        ...state,
        projectId: action.projectId,
        selectedClipId: null,
        playback: STOPPED_AT_START,
        dialog: state.dialog === "settings" ? null : state.dialog,
      };
    case "playback": {
      const playback = playbackReducer(state.playback, action.step);
      return playback === state.playback ? state : { ...state, playback };
    }
    case "select":
      return { ...state, selectedClipId: action.clipId };
    case "zoom":
      return { ...state, zoom: stepZoom(state.zoom, action.steps) };
    case "switch":
      return { ...state, [action.name]: action.on };
    case "copy":
      return { ...state, clipboard: action.clips };
    case "dialog":
      return { ...state, dialog: action.dialog };
    case "adding":
      return { ...state, adding: action.on };
    case "export started":
      return { ...state, playback: STOPPED_AT_START, exportProgress: 0 };
    case "export progress":
      return { ...state, exportProgress: action.fraction, playback: seekTo(state, action.fraction * action.duration) };
    case "export ended":
      return {
        ...state,
        exportProgress: null,
        playback: seekTo(state, 0),
        dialog: action.saved && state.dialog === "export" ? null : state.dialog,
      };
  }
}

export type EditorCommand = "undo" | "redo" | "copy" | "paste" | "remove" | "cut" | "previous frame" | "next frame" | "play or pause";

export const EDITOR_KEYS: readonly KeyBinding<EditorCommand>[] = [
  { keys: ["z"], command: "held", shift: "held", action: "redo" },
  { keys: ["z"], command: "held", action: "undo" },
  { keys: ["c"], command: "held", action: "copy" },
  { keys: ["v"], command: "held", action: "paste" },
  { keys: ["delete", "backspace"], action: "remove" },
  { keys: ["b"], command: "not held", action: "cut" },
  { keys: ["arrowleft"], action: "previous frame" },
  { keys: ["arrowright"], action: "next frame" },
  { keys: [" "], action: "play or pause" },
];
