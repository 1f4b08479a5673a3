import { describe, expect, it } from "vitest";
import { DETAIL_PAGE_TITLE, type BoardId, type NodeKind } from "./boardRecords";
import { allowedSide, linkNodes } from "./linkRules";
import { link, node, project } from "./testBoard";

describe("allowed links", () => {
  const detail = node("d", "media", "image", { title: DETAIL_PAGE_TITLE });
  it.each<[NodeKind, BoardId, NodeKind, BoardId, string | null]>([
    ["prompt", "image", "result", "image", "left"],
    ["result", "image", "result", "image", "left"],
    ["prompt", "video", "media", "video", "left"],
    ["storyboard", "video", "media", "video", "left"],
    ["media", "video", "storyboard", "video", "top"],
    ["prompt", "video", "storyboard", "video", "left"],
    ["media", "video", "prompt", "video", "left"],
    ["prompt", "video", "prompt", "video", "left"],
    ["imageEdit", "video", "prompt", "video", "left"],
    ["prompt", "video", "result", "video", "left"],
    ["media", "video", "result", "video", null],
    ["result", "video", "result", "video", null],
    ["media", "video", "reverse", "video", "left"],
    ["prompt", "video", "reverse", "video", null],
    ["reverse", "video", "prompt", "video", "left"],
    ["storyboard", "video", "prompt", "video", null],
    ["prompt", "video", "composite", "video", null],
  ])("%s (%s) feeding %s (%s): %s", (up, upBoard, down, downBoard, side) => {
    expect(allowedSide(node("a", up, upBoard), node("b", down, downBoard))).toBe(side);
  });

  it("lets the detail-page node take media, storyboards and outputs but not prompts", () => {
    expect(allowedSide(node("m", "media", "image"), detail)).toBe("left");
    expect(allowedSide(node("r", "result", "image"), detail)).toBe("left");
    expect(allowedSide(node("p", "prompt", "image"), detail)).toBeNull();
  });
});

describe("drawing a link refuses in order", () => {
  const board = project(
    [
      node("untyped", null),
      node("media", "media"),
      node("prompt", "prompt"),
      node("out", "result"),
      node("imgPrompt", "prompt", "image"),
      node("p2", "prompt"),
      node("rev", "reverse"),
    ],
    [link("media", "prompt"), link("prompt", "out"), link("p2", "prompt", "dock"), link("rev", "prompt")],
  );
  it.each([
    ["untyped", "prompt", "请先选择节点类型", "通用节点需要先从左上角选择具体类型后才能连线。"],
    // untyped comes before boards
    ["untyped", "imgPrompt", "请先选择节点类型", undefined],
    ["prompt", "imgPrompt", "请在同一板块连接节点", "视频与图像数据可通过右侧历史记录拖入另一个板块复用。"],
    // an image reaches a video output through a prompt node, and the refusal says so
    ["media", "out", "这两个节点无法连线", "暂不支持“图像”供给“视频输出”。可经由提示词节点连接：“图像” → “提示词” → “视频输出”。"],
    // the table comes before the cycle: the prompt may not feed the reverse node that already feeds it
    ["prompt", "rev", "这两个节点无法连线", "暂不支持“提示词”供给“视频反推”。"],
    ["out", "prompt", "无法形成环路", undefined],
    ["prompt", "media", "无法形成环路", "请调整连线方向，避免上下游循环依赖。"],
    ["prompt", "prompt", "无法形成环路", undefined],
    ["media", "prompt", "节点已连接", "这两个节点之间已有一条连线。"],
    ["p2", "prompt", "节点已连接", "这两个节点已通过磁吸建立了上下游关系。"],
  ])("%s → %s: %s", (from, to, title, message) => {
    const decision = linkNodes(board, from, to, "new");
    expect(decision.ok).toBe(false);
    expect(decision.notice.title).toBe(title);
    if (message) expect(decision.notice.message).toBe(message);
  });

  it("adds a wire with the table's side and names both titles", () => {
    const decision = linkNodes(board, "media", "p2", "new");
    expect(decision).toMatchObject({
      ok: true,
      link: { id: "new", sourceId: "media", targetId: "p2", side: "left", mode: "wire" },
      notice: { title: "已建立连线", message: "media → p2，上游内容会持续供给该下游节点。" },
    });
  });
});
