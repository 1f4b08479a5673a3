import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { deferred } from "../../testing/deferred";
import { memoryStorage } from "../../testing/memoryStorage";
import { attachAutosave } from "./autosave";
import { BIN_KEY, CanvasProjectList, PROJECTS_KEY, STORE_DELAY_MS, type ProjectBridge } from "./projectList";
import type { CanvasProject } from "../projectRecords";
import { newProject } from "./projects";

const start = new Date("2025-06-01T10:00:00.000Z");
const DAY = 86_400_000;

// The page's storage starts with the same list the backend holds, as after an earlier session.
function setup(stored: unknown[] = [], storage = pageStorageWith(stored)) {
  let clock = start.getTime();
  let ids = 0;
  const notices: string[] = [];
  const calls: string[] = [];
  const backend = new Map<string, unknown>(stored.map((p) => [(p as CanvasProject).id, p]));
  const bridge: ProjectBridge = {
    load: vi.fn(async () => [...backend.values()]),
    save: vi.fn(async (project: CanvasProject) => {
      calls.push("save " + project.id);
      const kept = { ...project, nodes: [...project.nodes, "stored"] };
      backend.set(project.id, kept);
      return kept;
    }),
    remove: vi.fn(async (id: string) => {
      calls.push("delete " + id);
      backend.delete(id);
    }),
    exportPackage: vi.fn(async () => "/tmp/out.zip"),
    importPackage: vi.fn(async () => [...backend.values()]),
  };
  const list = new CanvasProjectList({
    bridge,
    storage,
    notify: (tone, title, message) => notices.push(`${tone}: ${title} / ${message}`),
    now: () => new Date(clock),
    newId: () => `new-${++ids}`,
  });
  return { list, bridge, notices, calls, storage, backend, advance: (ms: number) => (clock += ms) };
}

function pageStorageWith(projects: unknown[]): Storage {
  const storage = memoryStorage();
  if (projects.length > 0) storage.setItem(PROJECTS_KEY, JSON.stringify(projects));
  return storage;
}

const stored = (id: string, name = id): CanvasProject => ({
  ...newProject([], start, () => id),
  name,
  updatedAt: "2025-05-01T00:00:00.000Z",
});

describe("the project list", () => {
  it("keeps its own list and says so when the stored projects cannot be read", async () => {
    const t = setup();
    t.bridge.load = vi.fn(async () => Promise.reject("文件操作失败：Permission denied"));
    await t.list.start();
    expect(t.notices).toEqual(["error: 无法读取本地项目 / 文件操作失败：Permission denied"]);
    expect(t.list.state().projects).toHaveLength(1);
    expect(t.list.state().loaded).toBe(true);
  });

  it("leaves a binned project out after a restart even while the backend still lists it", async () => {
    const first = setup([stored("a"), stored("b")]);
    await first.list.start();
    first.list.moveToBin("a");
    const again = setup([...first.backend.values()], first.storage);
    await again.list.start();
    expect(again.list.state().projects.map((p) => p.id)).toEqual(["b"]);
    expect(again.backend.has("a")).toBe(true);
  });

  it("opens one new default project when the only project goes to the bin", async () => {
    const t = setup([stored("only", "海报")]);
    await t.list.start();
    t.list.moveToBin("only");
    const { projects, activeId, bin } = t.list.state();
    expect(projects.map((p) => p.name)).toEqual(["2025-06-01 项目"]);
    expect(activeId).toBe(projects[0].id);
    expect(bin[0].expiresAt).toBe(new Date(start.getTime() + 30 * DAY).toISOString());
    expect(t.notices).toEqual(["success: 项目已移入回收站 / “海报”将在 30 天后自动清理。"]);
  });

  it("restores under a marked name, refuses an expired entry, and deletes for good", async () => {
    const t = setup([stored("a", "海报"), stored("b", "海报"), stored("c", "旧")]);
    await t.list.start();
    t.list.moveToBin("a");
    t.list.moveToBin("c");
    await t.list.restore("a");
    expect(t.list.state().projects.at(-1)).toMatchObject({ id: "a", name: "海报（恢复）" });
    expect(t.list.state().activeId).toBe("a");
    await t.list.deleteForGood("c");
    expect(t.calls).toEqual(["delete c"]);
    expect(t.notices.at(-1)).toBe("success: 项目已彻底删除 / “旧”及其本地文件已清理。");
    t.list.moveToBin("b");
    t.advance(31 * DAY);
    await t.list.restore("b");
    expect(t.notices.at(-1)).toBe("error: 项目已过期 / 该项目已超过回收站保留期限，无法恢复。");
    expect(t.calls).toEqual(["delete c", "delete b"]);
    expect(t.list.state().projects.some((p) => p.id === "b")).toBe(false);
  });

  it("deletes an expired bin entry from the backend within a minute while the canvas is open", async () => {
    vi.useFakeTimers({ now: start });
    try {
      const t = setup([stored("a"), stored("b")]);
      await t.list.start();
      t.list.moveToBin("a");
      const detach = attachAutosave(t.list, 3600);
      t.advance(30 * DAY);
      await vi.advanceTimersByTimeAsync(60_000);
      expect(t.calls).toContain("delete a");
      expect(t.list.state().bin).toEqual([]);
      detach();
    } finally {
      vi.useRealTimers();
    }
  });
});

it("keeps a project made while the stored projects were still loading", async () => {
  const t = setup([stored("a")]);
  const held = deferred<unknown[]>();
  t.bridge.load = vi.fn(() => held.promise);
  const starting = t.list.start();
  const made = t.list.create();
  held.resolve([stored("a")]);
  await starting;
  expect(t.list.state().projects.map((p) => p.id)).toContain(made.id);
  expect(t.list.state().activeId).toBe(made.id);
});

describe("saving", () => {
  let t: ReturnType<typeof setup>;
  beforeEach(async () => {
    t = setup([stored("a"), stored("b")]);
  });
  afterEach(() => vi.useRealTimers());

  it("saves nothing before the first load, then only dirty projects, taking the stored copy back", async () => {
    t.list.update({ ...t.list.state().projects[0] });
    await t.list.saveDirty();
    expect(t.calls).toEqual([]);
    expect(t.list.state().saveState).toBe("loading");
    await t.list.start();
    t.list.update({ ...t.list.state().projects.find((p) => p.id === "a")!, name: "改" });
    expect(t.list.state().saveState).toBe("waiting");
    await t.list.saveDirty();
    expect(t.calls).toEqual(["save a"]);
    expect(t.list.state().saveState).toBe("saved");
    expect(t.list.state().projects.find((p) => p.id === "a")!.nodes).toEqual(["stored"]);
    expect(JSON.parse(t.storage.getItem(PROJECTS_KEY)!)[0].nodes).toEqual(["stored"]);
  });

  it("writes page storage once a stream of changes rests, and at once when the page is about to go", async () => {
    await t.list.start();
    vi.useFakeTimers();
    const writes = vi.spyOn(t.storage, "setItem");
    const pan = (x: number) => t.list.update({ ...t.list.state().projects.find((p) => p.id === "a")!, viewport: { x, y: 0, zoom: 1 } });
    // A pan: one change a frame for two seconds, far longer than the delay.
    for (let frame = 0; frame < 120; frame++) {
      pan(frame);
      await vi.advanceTimersByTimeAsync(16);
    }
    expect(writes).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(STORE_DELAY_MS);
    expect(writes).toHaveBeenCalledTimes(1);
    expect(JSON.parse(t.storage.getItem(PROJECTS_KEY)!).find((p: CanvasProject) => p.id === "a").viewport.x).toBe(119);

    pan(500);
    t.list.storeNow();
    expect(writes).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(STORE_DELAY_MS);
    expect(writes).toHaveBeenCalledTimes(2);
  });

  it("keeps a project edited during its save dirty and one batch waits for the other", async () => {
    await t.list.start();
    const held = deferred<unknown>();
    const save = t.bridge.save;
    t.bridge.save = vi.fn((project: CanvasProject) => (project.name === "slow" ? held.promise : save(project)));
    const a = t.list.state().projects.find((p) => p.id === "a")!;
    t.list.update({ ...a, name: "slow" });
    const first = t.list.saveDirty();
    t.list.update({ ...a, name: "edited meanwhile" });
    const second = t.list.saveDirty();
    held.resolve({ ...a, name: "slow", nodes: ["stored"] });
    await first;
    expect(t.list.state().projects.find((p) => p.id === "a")!.name).toBe("edited meanwhile");
    await second;
    expect(t.calls).toEqual(["save a"]);  // the second batch sent the edited copy through the real save
    expect(t.list.isDirty("a")).toBe(false);
  });

  // A batch that is still sending must not write back a project the user deleted for good meanwhile.
  it("keeps a project deleted for good during a save batch deleted", async () => {
    await t.list.start();
    const held = deferred<unknown>();
    const save = t.bridge.save;
    t.bridge.save = vi.fn((project: CanvasProject) => (project.id === "a" ? held.promise.then(() => save(project)) : save(project)));
    for (const id of ["a", "b"]) t.list.update({ ...t.list.state().projects.find((p) => p.id === id)!, name: "改" + id });
    const batch = t.list.saveDirty();
    await vi.waitFor(() => expect(t.bridge.save).toHaveBeenCalled());
    t.list.moveToBin("b");
    const removal = t.list.deleteForGood("b");
    held.resolve(undefined);
    await Promise.all([batch, removal]);
    expect(t.backend.has("b")).toBe(false);
    expect(t.calls.at(-1)).toBe("delete b");
    expect(t.list.state().saveState).toBe("saved");
  });

  // The save line waits for nothing once the only changed project is in the bin.
  it("stops waiting for the autosave when the changed project goes to the bin", async () => {
    await t.list.start();
    t.list.update({ ...t.list.state().projects.find((p) => p.id === "a")!, name: "改" });
    expect(t.list.state().saveState).toBe("waiting");
    t.list.moveToBin("a");
    expect(t.list.state().saveState).toBe("saved");
    await t.list.saveDirty();
    expect(t.list.state().saveState).toBe("saved");
    expect(t.calls).toEqual([]);
  });

  it("marks a failed batch dirty again and says so", async () => {
    await t.list.start();
    t.bridge.save = vi.fn(async () => Promise.reject("文件操作失败：No space left on device"));
    t.list.update({ ...t.list.state().projects[0], name: "x" });
    await t.list.saveDirty();
    expect(t.list.isDirty(t.list.state().projects[0].id)).toBe(true);
    expect(t.list.state().saveState).toBe("failed");
    expect(t.notices).toEqual(["error: 项目保存失败 / 文件操作失败：No space left on device"]);
  });
});

describe("packages", () => {
  it("exports the whole list and imports what the backend returns", async () => {
    const t = setup([stored("a"), stored("b")]);
    await t.list.start();
    await t.list.exportAll();
    expect(t.bridge.exportPackage).toHaveBeenCalledWith(t.list.state().projects);
    t.backend.set("c", stored("c"));
    await t.list.importPackage();
    expect(t.list.state().projects.map((p) => p.id)).toEqual(["a", "b", "c"]);
    expect(t.notices).toEqual(["success: 项目数据包已导出 / 已导出 2 个项目及其素材文件。",
      "success: 项目已导入 / 已恢复 3 个本地项目及其素材文件。"]);
  });

  it("does nothing on a cancelled dialog and reports an empty or failed import", async () => {
    const t = setup([stored("a")]);
    await t.list.start();
    t.bridge.exportPackage = vi.fn(async () => null);
    await t.list.exportAll();
    t.bridge.importPackage = vi.fn(async () => [{ id: "broken" }]);
    await t.list.importPackage();
    t.bridge.importPackage = vi.fn(async () => Promise.reject("项目数据包版本不受支持。"));
    await t.list.importPackage();
    expect(t.notices).toEqual(["error: 项目导入失败 / 项目数据包中没有可恢复的画布项目。",
      "error: 项目导入失败 / 项目数据包版本不受支持。"]);
    expect(t.list.state().projects.map((p) => p.id)).toEqual(["a"]);
    expect(t.storage.getItem(BIN_KEY)).toBeNull();
  });
});
