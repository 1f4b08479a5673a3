import { describe, expect, it } from "vitest";
import type { CanvasProject } from "./boardRecords";
import { groupStep, planGroupRun, runGroupInOrder, type GroupRunners } from "./groupRun";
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
      node("worded", "prompt", "image", { prompt: "换成夜景", references: [image("c")] }),
      node("rev", "reverse"),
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
    ["alone", new Set<string>(), { run: "promptAnalysis", id: "alone" }],
    ["worded", new Set<string>(), { run: "fail", message: "worded没有连接图像节点。" }],
    ["rev", new Set<string>(), { run: "reverse", id: "rev" }],
    ["vout", new Set<string>(), { run: "video", id: "vout" }],
    ["story", new Set<string>(), { run: "storyboard", id: "story" }],
    ["gone", new Set<string>(), { run: "fail", message: "旧节点已不存在，请重新建立分组。" }],
  ])("%s", (id, alreadyRun, step) => {
    expect(groupStep(board, id, id === "gone" ? "旧节点" : id, alreadyRun)).toEqual(step);
  });
});

describe("running a group", () => {
  const video = image("v", { kind: "video" });
  // A video feeds a reverse node, whose frame prompt node feeds the prompt of an output; the image board's
  // pictures feed a prompt without words (read from the pictures) and one with words that edits its output.
  const board = project(
    [
      node("vout", "result", "video"),
      node("vp", "prompt", "video", { prompt: "镜头推进" }),
      node("rev", "reverse", "video", { title: "视频反推" }),
      node("vm", "media", "video", { references: [video] }),
      node("im", "media", "image", { references: [image("a")] }),
      node("read", "prompt", "image"),
      node("edit", "prompt", "image", { prompt: "换成夜景" }),
      node("iout", "result", "image"),
    ],
    [link("vm", "rev"), link("rev", "vp"), link("vp", "vout"), link("im", "read"), link("im", "edit"), link("edit", "iout")],
  );
  const ids = board.nodes.map((entry) => entry.id);
  const titles = new Map(board.nodes.map((entry) => [entry.id, entry.title]));

  function recording(overrides: Partial<GroupRunners> = {}, after: (id: string) => void = () => undefined) {
    const calls: string[] = [];
    const done = (label: string, id: string) => {
      calls.push(`${label}:${id}`);
      after(id);
    };
    const runners: GroupRunners = {
      image: async (outputId, origin) => (done(origin.from === "prompt" ? `edit(${origin.promptId})` : "image", outputId), null),
      video: async (id) => (done("video", id), null),
      storyboard: async (id) => (done("storyboard", id), null),
      reverse: async (id) => done("reverse", id),
      promptAnalysis: async (id) => done("analysis", id),
      ...overrides,
    };
    return { calls, runners };
  }

  it("runs reverse nodes, reads pictures into a prompt without words and counts only the nodes that ran", async () => {
    const plan = planGroupRun(grouped(board, ids), "g");
    expect(plan).toEqual({ ok: true, order: ["vm", "rev", "vp", "vout", "im", "read", "edit", "iout"] });
    if (!plan.ok) return;
    const { calls, runners } = recording();
    const outcome = await runGroupInOrder(plan.order, titles, () => board, runners);
    expect(calls).toEqual(["reverse:rev", "video:vout", "analysis:read", "edit(edit):iout"]);
    // The media nodes, the video prompt and the output its prompt already ran do not count.
    expect(outcome).toEqual({ ok: true, ran: 4 });
  });

  it.each([
    ["with its own error", { status: "failed", error: "台词识别失败：超时" }, "台词识别失败：超时"],
    ["without an error", { status: "failed" }, "视频反推运行失败"],
    ["with a blank error", { status: "failed", error: "  " }, "视频反推运行失败"],
  ])("stops at a reverse node that ends failed %s", async (_, state, error) => {
    let current = board;
    const { calls, runners } = recording({}, (id) => {
      if (id === "rev") current = { ...current, nodes: current.nodes.map((entry) => (entry.id === "rev" ? { ...entry, reverse: { frames: [], ...state } } : entry)) };
    });
    const outcome = await runGroupInOrder(["vm", "rev", "vp", "vout"], titles, () => current, runners);
    expect(outcome).toEqual({ ok: false, nodeId: "rev", error });
    expect(calls).toEqual(["reverse:rev"]);
  });

  it("stops at the first failed node and at a node that is gone", async () => {
    const { runners } = recording({ image: async () => "图片生成失败" });
    expect(await runGroupInOrder(["read", "edit", "vout"], titles, () => board, runners)).toEqual({ ok: false, nodeId: "edit", error: "图片生成失败" });
    const gone = new Map([...titles, ["old", "旧节点"]]);
    expect(await runGroupInOrder(["old", "vout"], gone, () => board, recording().runners)).toEqual({
      ok: false,
      nodeId: "old",
      error: "旧节点已不存在，请重新建立分组。",
    });
  });
});
