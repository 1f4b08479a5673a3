import { describe, expect, it } from "vitest";
import { droppedVideoPath } from "./videoSource";

describe("the video a drop gives the reverse node", () => {
  it.each([
    [["/home/yu/海边.mp4"], "/home/yu/海边.mp4"],
    [["/home/yu/photo.png", "/home/yu/clip.MOV"], "/home/yu/clip.MOV"],
    [["/home/yu/a.m4v", "/home/yu/b.mp4"], "/home/yu/a.m4v"],
    [["/home/yu/photo.png"], null],
    [["/home/yu/mp4"], null],
    [[], null],
  ])("%j gives %s", (paths, expected) => {
    expect(droppedVideoPath(paths)).toBe(expected);
  });
});
