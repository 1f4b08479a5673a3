import { describe, expect, it } from "vitest";
import { addMediaToNode, deleteNodes, deleteWire, duplicateNodes, groupNodes, moveNodes, resizeNode, Wan3Models } from "./boardEdits";
import { clampSize, defaultSize, drawnHeight, newNode } from "./boardRecords";
import { counter, image, link, node, project } from "./testBoard";

describe("new nodes and sizes", () => {
  it.each([
    ["prompt", "video", "提示词", { prompt: "", promptItems: [] }],
    ["media", "image", "图像", { kind: "result", references: [], imageParameters: { size: "auto", resolution: "2k", model: "" } }],
    ["result", "video", "视频输出", {}],
    ["storyboard", "video", "分镜脚本", { storyboard: { count: 4, size: "9:16", resolution: "2k" } }],
    ["reverse", "video", "视频反推", { reverse: { frames: [], status: "idle" }, width: 470 }],
  ] as const)("a new %s on the %s board is titled %s", (kind, board, title, members) => {
    const made = newNode({ id: "n", kind, board, position: { x: 1, y: 2 }, createdAt: "t" });
    expect(made).toMatchObject({ id: "n", board, title, collapsed: true, height: 663, ...members });
  });

  it("sizes untyped and older nodes and holds stored sizes within the limits", () => {
    expect(defaultSize(null)).toEqual({ width: 320, height: 220 });
    expect(defaultSize("composite")).toEqual({ width: 420, height: 663 });
    expect(clampSize(100, 5000)).toEqual({ width: 180, height: 1800 });
    expect(clampSize(2000, 100)).toEqual({ width: 1600, height: 180 });
  });
});

describe("resizing", () => {
  it.each([
    ["within the limits", { x: 10, y: 20, width: 512.5, height: 300 }, { position: { x: 10, y: 20 }, width: 512.5, height: 300 }],
    ["past the smallest size", { x: -40, y: 0, width: 120, height: 90 }, { position: { x: -40, y: 0 }, width: 180, height: 180 }],
    ["past the largest size", { x: 0, y: 0, width: 2400, height: 2400 }, { position: { x: 0, y: 0 }, width: 1600, height: 1800 }],
  ])("a node resized %s keeps a size within the limits", (_case, box, expected) => {
    const board = project([node("a", "prompt"), node("b", "media")]);
    const after = resizeNode(board, "a", box);
    expect(after.nodes[0]).toMatchObject(expected);
    expect(after.nodes[1]).toBe(board.nodes[1]);
  });

  it.each([
    ["a prompt at its default height grows with its content", node("a", "prompt"), undefined],
    ["an untyped node at its default height", node("u", null, "video", { width: 320, height: 220 }), undefined],
    ["a resized prompt keeps its height", node("a", "prompt", "video", { height: 420 }), 420],
    ["a prompt resized to an untyped node's default height keeps it", node("a", "prompt", "video", { height: 220 }), 220],
    ["an older record past the limits", node("a", "prompt", "video", { height: 9000 }), 1800],
  ])("%s", (_case, entry, height) => {
    expect(drawnHeight(entry)).toBe(height);
  });
});

describe("deleting", () => {
  const board = project([node("a", "prompt"), node("b", "media"), node("c", "prompt")], [link("b", "a", "dock"), link("a", "c")], {
    groups: [
      { id: "g1", name: "分组 1", nodeIds: ["a", "b"], createdAt: "t" },
      { id: "g2", name: "分组 2", nodeIds: ["a", "b", "c"], createdAt: "t" },
    ],
  });

  it("removes nodes with their links and drops groups left with fewer than two", () => {
    const after = deleteNodes(board, ["a"]);
    expect(after.nodes.map((n) => n.id)).toEqual(["b", "c"]);
    expect(after.links).toEqual([]);
    expect(after.groups).toEqual([{ id: "g2", name: "分组 2", nodeIds: ["b", "c"], createdAt: "t" }]);
  });

  it("removes wires but leaves docked links", () => {
    expect(deleteWire(board, "a->c").links.map((l) => l.id)).toEqual(["b->a"]);
    expect(deleteWire(board, "b->a").links).toHaveLength(2);
  });
});

describe("duplicating", () => {
  const output = image("out1");
  const board = project(
    [
      node("p", "prompt", "image", { prompt: "猫", promptItems: [{ id: "i1", title: "", content: "x" }] }),
      node("img", "result", "image", { references: [image("r1")], resultOutput: output, resultOutputs: [output, image("out2")], taskId: "t1", resultOutputKind: "image" }),
      node("u", null),
    ],
    [link("p", "img")],
  );

  it("copies the link when both ends are copied, and clears outputs into references", () => {
    const { project: after, selection } = duplicateNodes(board, ["p", "img"], counter(), "now");
    expect(selection).toHaveLength(2);
    const [promptCopy, imageCopy] = after.nodes.slice(3);
    expect(promptCopy).toMatchObject({ title: "p 副本", position: { x: 32, y: 32 }, createdAt: "now", prompt: "猫" });
    expect(imageCopy!.references!.map((r) => r.path)).toEqual(["/m/r1.png", "/m/out1.png", "/m/out2.png"]);
    expect(imageCopy!.references!.every((r) => r.id.startsWith("id-"))).toBe(true);
    expect(imageCopy).not.toHaveProperty("taskId");
    expect(imageCopy).not.toHaveProperty("resultOutput");
    expect(imageCopy).not.toHaveProperty("resultOutputKind");
    expect(after.links.at(-1)).toMatchObject({ sourceId: promptCopy!.id, targetId: imageCopy!.id });
    // the original keeps its own members
    expect(after.nodes[1]!.resultOutput).toEqual(output);
  });

  it("copies no link when only one end is copied, and leaves an untyped copy untitled", () => {
    const { project: after } = duplicateNodes(board, ["img", "u"], counter(), "now");
    expect(after.links).toHaveLength(1);
    expect(after.nodes.at(-1)!.title).toBe("");
  });
});

describe("grouping", () => {
  const board = project([node("a", "prompt"), node("b", "media"), node("c", "prompt"), node("i", "prompt", "image")], [], {
    groups: [{ id: "g1", name: "分组 1", nodeIds: ["a", "b"], createdAt: "t" }],
  });

  it("refuses fewer than two nodes of the board", () => {
    expect(groupNodes(board, ["a", "i"], "video", "g", "now")).toMatchObject({ ok: false, notice: { title: "至少选择两个节点" } });
  });

  it("takes the nodes out of other groups and numbers the new one", () => {
    const decision = groupNodes(board, ["b", "c"], "video", "g2", "now");
    if (!decision.ok) throw new Error("refused");
    expect(decision.project.groups).toEqual([{ id: "g2", name: "分组 1", nodeIds: ["b", "c"], createdAt: "now" }]);
    expect(decision.notice).toEqual({ title: "已建立分组", message: "2 个节点会作为一个视觉分组保存。" });
  });
});

describe("moving with docked nodes", () => {
  const board = project([node("out", "result"), node("p", "prompt"), node("m", "media"), node("w", "prompt")], [
    link("p", "out", "dock"),
    link("m", "p", "dock"),
    link("w", "out", "wire"),
  ]);
  const moved = (after: ReturnType<typeof moveNodes>) => after.nodes.filter((n) => n.position.x === 10).map((n) => n.id);

  it.each([
    [["out"], ["out", "p", "m"]],
    [["p"], ["p", "m"]],
    [["m"], ["m"]],
    [["out", "w"], ["out", "w"]],
  ])("dragging %j moves %j", (dragged, ids) => {
    expect(moved(moveNodes(board, dragged, 10, 0))).toEqual(ids);
  });
});

describe("adding media to a node", () => {
  const many = (count: number, prefix: string) => Array.from({ length: count }, (_, i) => image(prefix + i));

  it.each([
    [[], [image("a", { kind: "audio" })], Wan3Models.Unused, 0, "没有可用素材"],
    [[], [image("a", { kind: "audio" })], Wan3Models.InUse, 1, undefined],
    [[image("a")], [image("a2", { path: "/m/a.png" })], Wan3Models.Unused, 0, "素材已存在"],
    [many(15, "x"), [image("b")], Wan3Models.Unused, 0, "素材数量已满"],
    [many(14, "x"), [image("b"), image("c")], Wan3Models.Unused, 1, "部分素材未添加"],
    [many(15, "x"), [image("b")], Wan3Models.InUse, 1, undefined],
  ])("%#", (existing, offered, wan3, added, title) => {
    const result = addMediaToNode(existing, offered, wan3);
    expect(result.added).toBe(added);
    expect(result.notice?.title).toBe(title);
  });
});
