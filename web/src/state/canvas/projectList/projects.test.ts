import { describe, expect, it } from "vitest";
import {
  defaultProjectName,
  duplicateProject,
  mergeProjects,
  newProject,
  normalizeProject,
  projectName,
} from "./projects";
import type { CanvasProject } from "../projectRecords";
import { autosaveIntervalSeconds, saveLine } from "./autosave";
import { normalizeBin, putInBin, remainingLabel, restoredName } from "./recycleBin";

const at = new Date(2025, 5, 1, 10, 0, 0);
const counter = () => {
  let n = 0;
  return () => `id-${++n}`;
};
const project = (id: string, fields: Partial<CanvasProject> = {}): CanvasProject => ({
  ...newProject([], at, () => id),
  ...fields,
});

describe("naming", () => {
  it("numbers the default name from 2 when it is taken", () => {
    const first = project("a");
    expect(first.name).toBe("2025-06-01 项目");
    expect(defaultProjectName([first], at)).toBe("2025-06-01 项目 2");
    expect(defaultProjectName([first, project("b", { name: "2025-06-01 项目 2" })], at)).toBe("2025-06-01 项目 3");
  });

  it("trims and cuts a rename to 80 characters and refuses an empty one", () => {
    expect(projectName("  海报  ")).toBe("海报");
    expect(projectName("字".repeat(90))).toBe("字".repeat(80));
    expect(projectName(" \u3000 ")).toBeNull();
  });
});

describe("reading projects", () => {
  it.each([
    ["no id", { id: undefined }],
    ["an empty id", { id: "" }],
    ["no name", { name: undefined }],
    ["nodes not a list", { nodes: {} }],
    ["links not a list", { links: null }],
    ["a viewport without a finite x", { viewport: { x: Number.NaN, y: 0, zoom: 1 } }],
    ["no viewport", { viewport: undefined }],
  ])("drops a project with %s", (_what, change) => {
    expect(normalizeProject({ ...project("p"), ...change })).toBeNull();
  });

  it.each([
    [9, 9],
    [0, 1],
    [-2, 1],
    [Number.POSITIVE_INFINITY, 1],
    [undefined, 1],
  ])("reads a zoom of %s as %s and fills missing lists", (zoom, expected) => {
    const { groups: _g, history: _h, ...bare } = { ...project("p"), viewport: { x: 1, y: 2, zoom } };
    const read = normalizeProject(bare)!;
    expect(read.viewport).toEqual({ x: 1, y: 2, zoom: expected });
    expect(read.groups).toEqual([]);
    expect(read.history).toEqual([]);
  });

  it("drops bin entries whose times cannot be read", () => {
    const entry = putInBin([], project("p"), at)[0];
    expect(normalizeBin([entry, { ...entry, expiresAt: "soon" }, { ...entry, deletedAt: undefined }])).toEqual([entry]);
  });
});

describe("merging the stored list", () => {
  it("lets the later or page-only copy win, takes normalised stored copies and leaves the bin out", () => {
    const old = "2025-01-01T00:00:00.000Z";
    const recent = "2025-02-01T00:00:00.000Z";
    const page = [project("later-in-page", { updatedAt: recent }), project("page-only", { updatedAt: old }),
      project("older-in-page", { updatedAt: old })];
    const stored = [
      project("later-in-page", { updatedAt: old }),
      project("older-in-page", { updatedAt: recent, name: "stored" }),
      { ...project("needs-zoom", { updatedAt: old }), viewport: { x: 0, y: 0, zoom: 0 } },
      project("binned"),
      { id: "broken" },
    ];
    const merged = mergeProjects(page, stored, new Set(["binned"]));
    expect(merged.projects.map((p) => p.id)).toEqual(["later-in-page", "older-in-page", "needs-zoom", "page-only"]);
    expect(merged.projects[1].name).toBe("stored");
    expect([...merged.dirty].sort()).toEqual(["later-in-page", "needs-zoom", "page-only"]);
  });
});

describe("duplicating", () => {
  it("renews every id, follows links and groups, moves nodes and clears their task and history", () => {
    // Duplicating takes any node, link or group record as read, not only the board's.
    const source = normalizeProject({
      ...project("p"),
      name: "海报",
      nodes: [
        { id: "n1", x: 10, y: 20, taskId: "t", result: "r", prompt: "keep" },
        { id: "n2", position: { x: 0, y: 5 } },
      ],
      links: [{ id: "l1", from: "n1", to: "n2" }],
      groups: [{ id: "g1", nodeIds: ["n1", "n2"] }],
      history: [{ any: 1 }],
    })!;
    const copy = duplicateProject(source, at, counter());
    expect(copy.name).toBe("海报 副本");
    expect(copy.id).not.toBe("p");
    const [n1, n2] = copy.nodes as Record<string, unknown>[];
    expect(n1).toEqual({ id: "id-1", x: 48, y: 58, prompt: "keep" });
    expect(n2.position).toEqual({ x: 38, y: 43 });
    expect(copy.links).toEqual([{ id: "id-3", from: "id-1", to: "id-2" }]);
    expect(copy.groups).toEqual([{ id: "id-4", nodeIds: ["id-1", "id-2"] }]);
    expect(copy.history).toEqual([]);
    expect(source.nodes[0]).toMatchObject({ id: "n1", taskId: "t" });
  });
});

describe("the bin", () => {
  it("counts remaining days up and restores under a marked name when the name is taken", () => {
    const entry = putInBin([], project("p", { name: "海报" }), at)[0];
    expect(remainingLabel(entry, at)).toBe("剩余 30 天可恢复");
    expect(remainingLabel(entry, new Date(at.getTime() + 29.5 * 86_400_000))).toBe("剩余 1 天可恢复");
    expect(remainingLabel(entry, new Date(at.getTime() + 30 * 86_400_000))).toBe("即将清理");
    expect(restoredName(entry.project, [project("q", { name: " 海报 " })])).toBe("海报（恢复）");
    expect(restoredName(entry.project, [project("q", { name: "别的" })])).toBe("海报");
  });
});

it.each([
  [5, 10],
  [600, 600],
  [9999, 3600],
  ["30", 60],
  [Number.NaN, 60],
  [undefined, 60],
])("autosave interval %s gives %s seconds", (setting, seconds) => {
  expect(autosaveIntervalSeconds(setting)).toBe(seconds);
});

it.each([
  ["loading", 60, "读取项目", "每 1 分钟"],
  ["waiting", 45, "等待自动保存 · 45 秒", "每 45 秒"],
  ["waiting", 5, "等待自动保存 · 10 秒", "每 10 秒"],
  ["saving", 120, "正在保存", "每 2 分钟"],
  ["failed", undefined, "保存失败 · 将自动重试", "每 1 分钟"],
  ["saved", 60, "已保存到本地", "每 1 分钟"],
] as const)("save state %s with interval %s reads %s", (state, interval, text, every) => {
  const line = saveLine(state, interval, "/home/mei/Videos");
  expect(line.text).toBe(text);
  expect(line.tooltip).toBe(`项目文件保存在 /home/mei/Videos/Velmora AI Projects；${every} 自动保存`);
});
