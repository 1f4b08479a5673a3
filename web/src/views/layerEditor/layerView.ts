// What the layer editor shows besides the composition: the selected and picked layers, the tool, the AI target,
// the one running operation and the message line, the crop frame, and how the stage shows the picture. One
// record with one pure reducer, so a step that touches several parts (choosing the crop tool, applying a crop)
// changes them together; and the editor's shortcuts as one key table.

import type { KeyBinding } from "../../lib/keyTable";
import type { Rect } from "./pixels";
import { FITTED, type Pan } from "./stageView";

export type Tool = "move" | "hand" | "lasso" | "brush" | "eraser" | "crop";
export type Tone = "info" | "error" | "success";

export interface AiTarget {
  kind: "selection" | "sketch";
  layerId: string;
  strokeIds: string[];
}

export interface LayerView {
  selectedId: string | null;
  // Layers picked together in the list (with the selected one) for grouping.
  pickedIds: string[];
  tool: Tool;
  aiTarget: AiTarget | null;
  // The running operation's progress line; one operation at a time.
  busy: string | null;
  message: { tone: Tone; text: string } | null;
  cropFrame: Rect | null;
  cropRatio: string;
  // How the stage shows the picture: moved by the hand, guides on or off, Space borrowing the hand.
  pan: Pan;
  guidesShown: boolean;
  spaceHeld: boolean;
}

export const FRESH_VIEW: LayerView = {
  selectedId: null,
  pickedIds: [],
  tool: "move",
  aiTarget: null,
  busy: null,
  message: null,
  cropFrame: null,
  cropRatio: "free",
  pan: FITTED,
  guidesShown: true,
  spaceHeld: false,
};

type Field = { [K in keyof LayerView]: { kind: "set"; field: K; value: LayerView[K] } }[keyof LayerView];

export type LayerViewAction =
  // One part set as it is.
  | Field
  // The crop tool starts with a frame over the whole canvas; any other tool drops the frame.
  | { kind: "choose tool"; tool: Tool; canvas: { width: number; height: number } | null }
  | { kind: "crop applied" }
  | { kind: "crop cancelled" }
  // A layer drawn in the page was added: it is selected, and a doodle's sheet takes the brush.
  | { kind: "layer added"; layerId: string; doodle: boolean }
  | { kind: "operation started"; label: string }
  | { kind: "operation ended" };

export function layerViewReducer(state: LayerView, action: LayerViewAction): LayerView {
  switch (action.kind) {
    case "set":
      return Object.is(state[action.field], action.value) ? state : { ...state, [action.field]: action.value };
    case "choose tool": {
      if (action.tool === "crop" && action.canvas) {
        const { width, height } = action.canvas;
        return { ...state, tool: "crop", cropRatio: "free", cropFrame: { x: 0, y: 0, width, height } };
      }
      return { ...state, tool: action.tool, cropFrame: action.tool === "crop" ? state.cropFrame : null };
    }
    case "crop applied":
      return { ...state, cropFrame: null, tool: "move", pan: FITTED };
    case "crop cancelled":
      return { ...state, cropFrame: null, tool: "move" };
    case "layer added":
      return { ...state, selectedId: action.layerId, tool: action.doodle ? "brush" : state.tool };
    case "operation started":
      return { ...state, busy: action.label, message: null };
    case "operation ended":
      return { ...state, busy: null };
  }
}

export type LayerCommand =
  | { kind: "save" | "undo" | "redo" | "duplicate layer" | "drop selection" | "hold hand" | "apply crop" | "cancel crop" }
  | { kind: "tool"; tool: Tool };

export const LAYER_KEYS: readonly KeyBinding<LayerCommand>[] = [
  // Saving and the history keys work from the fields too.
  { keys: ["s"], command: "held", whileTyping: "fires", action: { kind: "save" } },
  { keys: ["z"], command: "held", shift: "held", whileTyping: "fires", action: { kind: "redo" } },
  { keys: ["z"], command: "held", whileTyping: "fires", action: { kind: "undo" } },
  { keys: ["j"], command: "held", whileTyping: "fires", action: { kind: "duplicate layer" } },
  { keys: ["d"], command: "held", whileTyping: "fires", action: { kind: "drop selection" } },
  // Space borrows the hand while held.
  { keys: [" "], command: "not held", action: { kind: "hold hand" } },
  { keys: ["enter"], command: "not held", action: { kind: "apply crop" } },
  { keys: ["escape"], command: "not held", action: { kind: "cancel crop" } },
  // The crop tool is chosen from the bar only.
  { keys: ["v"], command: "not held", action: { kind: "tool", tool: "move" } },
  { keys: ["h"], command: "not held", action: { kind: "tool", tool: "hand" } },
  { keys: ["l"], command: "not held", action: { kind: "tool", tool: "lasso" } },
  { keys: ["b"], command: "not held", action: { kind: "tool", tool: "brush" } },
  { keys: ["e"], command: "not held", action: { kind: "tool", tool: "eraser" } },
];
