import { describe, expect, it } from "vitest";
import type { CanvasProject } from "./boardRecords";
import { groupStep, planGroupRun } from "./groupRun";
import { image, link, node, project } from "./testBoard";

const grouped = (board: CanvasProject, ids: string[]) => ({
  ...board,
  groups: [{ id: "g", name: "分组 1", nodeIds: ids, createdAt: "t" }],
});

describe("group run order", () => {
  it("runs upstream first and keeps the project's order among ready nodes", () => {
    const board = project(
      [node("out", "result"), node("p2", "prompt", "video", { prompt: "b" }), node("p1", "prompt", "video", { prompt: "a" }), node("m", "media")],
      [link("p1", "out"), link("m", "p1"), link("p2", "out")],
    );
    expect(planGroupRun(grouped(board, ["out", "p1", "p2", "m"]), "g")).toEqual({ ok: true, order: ["p2", "m", "p1", "out"] });
  });

  it("runs unlinked nodes in the order they stand in the project", () => {
    const board = project([node("b", "prompt", "video", { prompt: "x" }), node("a", "prompt", "video", { prompt: "y" })]);
    expect(planGroupRun(grouped(board, ["a", "b"]), "g")).toEqual({ ok: true, order: ["b", "a"] });
  });

  it.each([
    ["fewer than two existing nodes", project([node("a", "prompt")]), ["a", "gone"], "分组节点不足", "至少需要两个有效节点才能运行分组。"],
    [
      "an unsupported link",
      project([node("m", "media"), node("out", "result"), node("p", "prompt", "video", { prompt: "x" })], [link("m", "out"), link("p", "out")]),
      ["m", "out"],
      "分组无法运行",
      "分组内存在不支持的节点连接",
    ],
    [
      "a cycle",
      project([node("a", "prompt", "video", { prompt: "x" }), node("b", "prompt", "video", { prompt: "y" })], [link("a", "b"), link("b", "a")]),
      ["a", "b"],
      "分组无法运行",
      "分组内存在循环连接，无法确定上下游顺序",
    ],
    [
      "inputs missing, three messages at most",
      project([node("u", null), node("视频输出", "result"), node("视频反推", "reverse"), node("分镜脚本", "storyboard"), node("提示词", "prompt")]),
      ["u", "视频输出", "视频反推", "分镜脚本", "提示词"],
      "分组无法运行",
      "分组内有尚未选择类型的节点；视频输出缺少上游输入；视频反推缺少视频输入",
    ],
  ])("%s stops the group", (_, board, ids, title, message) => {
    const plan = planGroupRun(grouped(board, ids), "g");
    expect(plan.ok).toBe(false);
    if (plan.ok) return;
    expect(plan.notice).toEqual({ title, message });
  });

  it("marks both ends of an unsupported link and accepts a reverse node fed a video", () => {
    const board = project(
      [node("m", "media", "video", { references: [image("v", { kind: "video" })] }), node("r", "reverse"), node("out", "result")],
      [link("m", "r"), link("m", "out")],
    );
    const plan = planGroupRun(grouped(board, ["m", "r", "out"]), "g");
    if (plan.ok) throw new Error("ran");
    expect([...plan.marks.keys()].sort()).toEqual(["m", "out"]);
  });

  it("asks a storyboard for both a prompt and an image upstream", () => {
    const board = project(
      [node("p", "prompt", "video", { prompt: "x" }), node("m", "media"), node("s", "storyboard", "video", { title: "分镜" })],
      [link("p", "s")],
    );
    const plan = planGroupRun(grouped(board, ["p", "s"]), "g");
    expect(plan).toMatchObject({ ok: false, notice: { message: "分镜需要同时接入提示词和图像" } });
    const fed = { ...board, links: [...board.links, link("m", "s")] };
    expect(planGroupRun(grouped(fed, ["p", "m", "s"]), "g")).toEqual({ ok: true, order: ["p", "m", "s"] });
  });
});

describe("group steps", () => {
  const board = project(
    [
      node("m", "media", "image", { references: [image("a")] }),
      node("edit", "prompt", "image", { prompt: "把图1变红" }),
      node("out", "result", "image"),
      node("text", "prompt", "image", { prompt: "猫" }),
      node("out2", "result", "image"),
      node("lonely", "result", "image"),
      node("alone", "prompt", "image", { references: [image("b")] }),
      node("vout", "result", "video"),
      node("story", "storyboard", "video"),
    ],
    [link("m", "edit"), link("edit", "out"), link("text", "out2")],
  );

  it.each([
    ["edit", new Set<string>(), { run: "image", outputId: "out", origin: { from: "prompt", promptId: "edit", run: "edit" } }],
    ["out", new Set(["out"]), { run: "skip" }],
    ["text", new Set<string>(), { run: "skip" }],
    ["out2", new Set<string>(), { run: "image", outputId: "out2", origin: { from: "node" } }],
    ["lonely", new Set<string>(), { run: "skip" }],
    ["alone", new Set<string>(), { run: "fail", message: "alone没有连接图像节点。" }],
    ["vout", new Set<string>(), { run: "video", id: "vout" }],
    ["story", new Set<string>(), { run: "storyboard", id: "story" }],
    ["gone", new Set<string>(), { run: "fail", message: "旧节点已不存在，请重新建立分组。" }],
  ])("%s", (id, alreadyRun, step) => {
    expect(groupStep(board, id, id === "gone" ? "旧节点" : id, alreadyRun)).toEqual(step);
  });
});
