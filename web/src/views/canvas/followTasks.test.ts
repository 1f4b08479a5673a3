// Finished videos written into the app's canvas store over the real project list and a bridge that keeps saved
// projects in memory: they reach every project that follows them once the projects are loaded.
import { describe, expect, it } from "vitest";
import { testTask } from "../../state/testing/tasks";
import { CanvasStore } from "../../state/canvas/canvasStore";
import type { ProjectBridge } from "../../state/canvas/projectList";
import { memoryStorage } from "../../state/testing/memoryStorage";
import type { CanvasProject } from "./board/boardRecords";
import { node, project } from "./board/testBoard";
import { writeFinishedTasks } from "./followTasks";

function bridgeOver(stored: CanvasProject[]): ProjectBridge & { saved: CanvasProject[] } {
  const saved: CanvasProject[] = [];
  return {
    saved,
    load: async () => structuredClone(stored),
    save: async (sent) => {
      saved.push(sent as CanvasProject);
      return sent;
    },
    remove: async () => undefined,
    exportPackage: async () => null,
    importPackage: async () => null,
  };
}

const finished = testTask("t1", { status: "completed", outputPath: "/videos/t1.mp4", updatedAt: "2026-05-03T00:00:00Z" });
const listed = (projects: CanvasStore, id: string) => projects.list.state().projects.find((p) => p.id === id) as CanvasProject;

describe("finished videos in the canvas projects", () => {
  it("writes a video into the nodes following it and every project's history once the projects are loaded", async () => {
    const bridge = bridgeOver([
      project([node("out", "result", "video", { taskId: "t1" })], [], { id: "a", updatedAt: "2026-05-01T00:00:00.000Z" }),
      project([node("twin", "result", "video", { taskId: "t1" })], [], { id: "b", updatedAt: "2026-05-01T00:00:00.000Z" }),
      project([node("idle", "result", "video", { taskId: "t9" })], [], { id: "c", updatedAt: "2026-05-01T00:00:00.000Z" }),
    ]);
    const projects = new CanvasStore({ bridge, storage: memoryStorage(), notify: () => undefined, now: () => new Date("2026-05-04T00:00:00Z") });
    const tasks = [finished, testTask("t9", { status: "in_progress" })];
    writeFinishedTasks(projects, tasks);
    expect(projects.snapshot().projects.every((p) => p.history.length === 0)).toBe(true);
    await Promise.all([projects.start(), projects.start()]);
    writeFinishedTasks(projects, tasks);

    for (const id of ["a", "b"]) {
      expect(listed(projects, id).nodes[0]).toMatchObject({ resultOutputKind: "video", resultOutput: { path: "/videos/t1.mp4" } });
      expect(listed(projects, id).history.map((entry) => entry.id)).toEqual(["video-task-t1"]);
      expect(listed(projects, id).updatedAt).toBe("2026-05-04T00:00:00.000Z");
    }
    expect(listed(projects, "c").nodes[0]).not.toHaveProperty("resultOutput");
    expect(listed(projects, "c").history.map((entry) => entry.id)).toEqual(["video-task-t1"]);
    await projects.list.saveDirty();
    expect(bridge.saved.filter((p) => p.id === "a")[0]!.nodes[0]).toMatchObject({ resultOutput: { path: "/videos/t1.mp4" } });

    // The same task list again changes nothing and saves nothing.
    const before = projects.list.state().projects;
    writeFinishedTasks(projects, [finished]);
    expect(projects.list.state().projects).toBe(before);
    expect(["a", "b", "c"].filter((id) => projects.list.isDirty(id))).toEqual([]);
    // An answer is no step of the user's.
    expect(projects.undo("a")).toBe(false);
  });
});
