// The canvas projects outside the view over the real project list and a bridge that keeps saved projects in
// memory: finished videos reach every project that follows them, even before the projects are loaded, and a
// result for a project lands in the list and at the board that listens.
import { describe, expect, it } from "vitest";
import { testTask } from "../../state/testing/tasks";
import { memoryStorage } from "../settings/testing/pageDeps";
import type { CanvasProject } from "./board/boardRecords";
import { node, project } from "./board/testBoard";
import { CanvasProjects, canvasProjects, type ProjectUpdate } from "./canvasProjects";
import type { ProjectBridge } from "./projectList";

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
const listed = (projects: CanvasProjects, id: string) => projects.list.state().projects.find((p) => p.id === id) as CanvasProject;

describe("canvas projects outside the view", () => {
  it("writes a video finished before the projects loaded into the nodes following it and every project's history", async () => {
    const bridge = bridgeOver([
      project([node("out", "result", "video", { taskId: "t1" })], [], { id: "a", updatedAt: "2026-05-01T00:00:00.000Z" }),
      project([node("twin", "result", "video", { taskId: "t1" })], [], { id: "b", updatedAt: "2026-05-01T00:00:00.000Z" }),
      project([node("idle", "result", "video", { taskId: "t9" })], [], { id: "c", updatedAt: "2026-05-01T00:00:00.000Z" }),
    ]);
    const projects = new CanvasProjects({ bridge, storage: memoryStorage(), notify: () => undefined, now: () => new Date("2026-05-04T00:00:00Z") });
    projects.followTasks([finished, testTask("t9", { status: "in_progress" })]);
    await projects.start();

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
    projects.followTasks([finished]);
    expect(projects.list.state().projects).toBe(before);
    expect(["a", "b", "c"].filter((id) => projects.list.isDirty(id))).toEqual([]);
  });

  it("hands each write to the listening board as well, and loads only once however often it is started", async () => {
    const bridge = bridgeOver([project([node("out", "result", "video")], [], { id: "a" })]);
    let loads = 0;
    const counted = { ...bridge, load: () => ((loads += 1), bridge.load()) };
    const projects = new CanvasProjects({ bridge: counted, storage: memoryStorage(), notify: () => undefined });
    await Promise.all([projects.start(), projects.start()]);
    expect(loads).toBe(1);

    const heard: string[] = [];
    const stop = projects.show({
      shows: () => listed(projects, "a"),
      hear: (projectId, update: ProjectUpdate) => heard.push(projectId + ":" + update(listed(projects, projectId)).nodes.length),
    });
    const addNode: ProjectUpdate = (current) => ({ ...current, nodes: [...current.nodes, node("more", "prompt")] });
    projects.write("a", addNode);
    expect(listed(projects, "a").nodes.map((n) => n.id)).toEqual(["out", "more"]);
    // The board hears the write before the list holds it, so its update runs on the copy without the node.
    expect(heard).toEqual(["a:2"]);
    stop();
    projects.write("a", (current) => current);
    expect(heard).toHaveLength(1);
  });

  it("keeps one set of projects per page storage", () => {
    const storage = memoryStorage();
    const setup = { bridge: bridgeOver([]), storage, notify: () => undefined };
    expect(canvasProjects(setup)).toBe(canvasProjects({ ...setup, bridge: bridgeOver([]) }));
    expect(canvasProjects({ ...setup, storage: memoryStorage() })).not.toBe(canvasProjects(setup));
  });
});
