// The playback record's steps: reaching the end stops in the same step, a late frame after a stop moves nothing,
// and playing again from the end starts over.
import { describe, expect, it } from "vitest";
import { playbackReducer, STOPPED_AT_START, type Playback, type PlaybackAction } from "./playback";

const at = (playhead: number, playing: boolean): Playback => ({ playhead, playing });

describe("playback", () => {
  const cases: [string, Playback, PlaybackAction, Playback][] = [
    ["a frame moves a playing playhead", at(1, true), { kind: "advance", seconds: 0.5, duration: 4 }, at(1.5, true)],
    ["the frame that reaches the end stops there", at(3.9, true), { kind: "advance", seconds: 0.5, duration: 4 }, at(4, false)],
    ["a frame after a stop changes nothing", at(2, false), { kind: "advance", seconds: 0.5, duration: 4 }, at(2, false)],
    ["play at the end starts over", at(4, false), { kind: "toggle", duration: 4 }, at(0, true)],
    ["play in the middle goes on from there", at(2, false), { kind: "toggle", duration: 4 }, at(2, true)],
    ["toggle while playing pauses in place", at(2, true), { kind: "toggle", duration: 4 }, at(2, false)],
    ["a step lands on a frame", at(1, false), { kind: "step", frames: 1, frameRate: 30 }, at(31 / 30, false)],
    ["a step back stops at the start", at(0, false), { kind: "step", frames: -1, frameRate: 30 }, at(0, false)],
    ["a seek keeps playing", at(1, true), { kind: "seek", time: 3 }, at(3, true)],
    ["rewind stops at the start", at(3, true), { kind: "rewind" }, STOPPED_AT_START],
  ];
  it.each(cases)("%s", (_name, state, action, expected) => {
    const next = playbackReducer(state, action);
    expect(next.playing).toBe(expected.playing);
    expect(next.playhead).toBeCloseTo(expected.playhead, 9);
  });
});
