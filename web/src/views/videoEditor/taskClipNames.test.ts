import { describe, expect, it } from "vitest";
import type { MediaReference } from "../../bridge/workRecords";
import { namedAfterTask } from "./taskClipNames";

const film = (path: string, name = "video.mp4") => ({ id: "r1", kind: "video", path, name }) as unknown as MediaReference;
const TASKS = [
  { title: "雨中街道", outputPath: "/out/t1/video.mp4" },
  { title: "  ", outputPath: "/out/t2/video.mp4" },
  { title: "未完成", outputPath: null },
];

describe("a film's name in the editor", () => {
  it.each([
    ["a task's film takes its title", film("/out/t1/video.mp4"), "雨中街道.mp4"],
    ["a task without a title keeps the file name", film("/out/t2/video.mp4"), "video.mp4"],
    ["a file of the user's keeps its name", film("/home/u/假期.mov", "假期.mov"), "假期.mov"],
  ])("%s", (_, reference, name) => {
    expect(namedAfterTask(reference, TASKS).name).toBe(name);
  });
});
