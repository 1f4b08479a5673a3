// The editor's playback: where the playhead stands and whether it moves. One record, so that reaching the end
// stops playing in the same step that puts the playhead there.

import { roundToFrame } from "./editorProject";

export interface Playback {
  playhead: number;
  playing: boolean;
}

export type PlaybackAction =
  // Back to the start, stopped (another project, an export starting).
  | { kind: "rewind" }
  | { kind: "seek"; time: number }
  // One frame of the wall clock while playing; a frame that arrives after a stop changes nothing.
  | { kind: "advance"; seconds: number; duration: number }
  // Play from the start once the end is reached.
  | { kind: "toggle"; duration: number }
  | { kind: "step"; frames: number; frameRate: number };

export const STOPPED_AT_START: Playback = { playhead: 0, playing: false };

export function playbackReducer(state: Playback, action: PlaybackAction): Playback {
  switch (action.kind) {
    case "rewind":
      return STOPPED_AT_START;
    case "seek":
      return { ...state, playhead: action.time };
    case "advance": {
      if (!state.playing) return state;
      const playhead = Math.min(action.duration, state.playhead + action.seconds);
      return { playhead, playing: playhead < action.duration };
    }
    case "toggle":
      if (state.playing) return { ...state, playing: false };
      return { playhead: state.playhead >= action.duration ? 0 : state.playhead, playing: true };
    case "step":
      return { ...state, playhead: roundToFrame(state.playhead + action.frames / action.frameRate, action.frameRate) };
  }
}
