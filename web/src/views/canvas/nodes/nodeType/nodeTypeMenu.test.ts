import { describe, expect, it } from "vitest";
import type { CanvasLink } from "../../board/boardRecords";
import { image, link, node, project } from "../../board/testBoard";
import { currentChoice, nodeTypeMenu, switchNodeType, type NodeTypeChoice } from "./nodeTypeMenu";

const sided = (sourceId: string, targetId: string, side: CanvasLink["side"], mode = "wire"): CanvasLink => ({ ...link(sourceId, targetId, mode), side });

describe("what the node-type menu offers", () => {
  it.each([
    [
      "video",
      [
        ["prompt", "提示词", "输入提示词、生成图片或编辑上游图片"],
        ["media", "图像", "添加图片、视频或输入素材"],
        ["storyboard", "分镜脚本", "批量生成分镜图片"],
        ["result", "视频输出", "生成并承接图片或视频结果"],
        ["reverse", "视频反推", "拆解视频、提取关键帧与脚本"],
      ],
    ],
    [
      "image",
      [
        ["prompt", "提示词", "输入提示词、生成图片或编辑上游图片"],
        ["result", "图像", "生成并承接图片或视频结果"],
        ["detailPage", "一键详情页", "联网检索并并行生成商品详情页图片"],
      ],
    ],
  ] as const)("on the %s board", (board, entries) => {
    expect(nodeTypeMenu(board).map((entry) => [entry.choice, entry.label, entry.description])).toEqual(entries);
  });

  it.each([
    [node("u", null, "image"), null],
    [node("d", "media", "image", { title: "一键详情页" }), "detailPage"],
    // A renamed detail-page node is still one by the record it carries.
    [node("d", "media", "image", { title: "保温杯详情", detailPage: { status: "completed" } }), "detailPage"],
    [node("m", "media", "image"), "media"],
    [node("r", "result", "image"), "result"],
  ])("%j is shown as %s", (entry, choice) => {
    expect(currentChoice(entry)).toBe(choice);
  });
});

describe("switching a node through the menu", () => {
  const pictures = [image("a"), image("b")];
  const imageBoard = () =>
    project(
      [
        node("out", "result", "image", {
          title: "图像",
          position: { x: 40, y: 60 },
          width: 520,
          height: 700,
          createdAt: "2026-05-01T00:00:00Z",
          references: pictures,
          imageParameters: { size: "1:1", resolution: "4k", model: "m1" },
          resultOutput: image("generated"),
        }),
        node("media", "result", "image"),
        node("prompt", "prompt", "image", { prompt: "一只杯子" }),
        node("next", "prompt", "image"),
      ],
      [link("media", "out"), link("prompt", "out"), link("out", "next")],
    );

  it("makes an image node the detail page where it stands, keeping its pictures and the links a detail page takes", () => {
    const decision = switchNodeType(imageBoard(), "out", "detailPage");
    expect(decision.changed && decision.notice).toEqual({ title: "节点类型已切换", message: "已切换为一键详情页，图片数量会自动决定提示词份数。" });
    if (!decision.changed) return;
    const switched = decision.project.nodes[0]!;
    expect(switched).toMatchObject({
      id: "out",
      kind: "media",
      board: "image",
      title: "一键详情页",
      position: { x: 40, y: 60 },
      createdAt: "2026-05-01T00:00:00Z",
      references: pictures,
      detailPage: { status: "idle", imageCount: "default", size: "3:4", resolution: "2k" },
    });
    expect(switched).not.toHaveProperty("imageParameters");
    expect(switched).not.toHaveProperty("resultOutput");
    expect(currentChoice(switched)).toBe("detailPage");
    // A prompt node cannot feed a detail page; the picture node still can, and the detail page's prompt node
    // downstream stays linked.
    expect(decision.project.links.map((entry) => entry.id)).toEqual(["media->out", "out->next"]);
    expect(decision.project.nodes.slice(1)).toEqual(imageBoard().nodes.slice(1));
  });

  it("gives an untyped node its kind's title, size and starting record", () => {
    const board = project([node("u", null, "video", { title: "", width: 320, height: 220, position: { x: 5, y: 6 } })]);
    const decision = switchNodeType(board, "u", "storyboard");
    expect(decision.changed && decision.notice).toBeNull();
    expect(decision.changed && decision.project.nodes[0]).toEqual({
      id: "u",
      kind: "storyboard",
      board: "video",
      title: "分镜脚本",
      position: { x: 5, y: 6 },
      width: 400,
      height: 663,
      collapsed: true,
      storyboard: { count: 4, size: "9:16", resolution: "2k" },
    });
  });

  it("starts a video output with the parameters it is given, as a new one does", () => {
    const board = project([node("p", "prompt", "video", { prompt: "x" })]);
    const decision = switchNodeType(board, "p", "result", { model: "seedance", duration: 5 });
    expect(decision.changed && decision.project.nodes[0]).toMatchObject({ kind: "result", title: "视频输出", parameters: { model: "seedance", duration: 5 } });
    expect(decision.changed && decision.project.nodes[0]).not.toHaveProperty("prompt");
  });

  it("re-sides the links kept: a picture node becoming what feeds a storyboard from the top", () => {
    const board = project(
      [node("p", "prompt", "video", { prompt: "x" }), node("s", "storyboard"), node("m", "media", "video", { references: pictures }), node("r", "result")],
      [sided("p", "s", "left", "dock"), sided("m", "p", "left"), sided("p", "r", "left")],
    );
    const decision = switchNodeType(board, "p", "media");
    if (!decision.changed) throw new Error("not switched");
    // A picture node may feed another; a video output takes no pictures.
    expect(decision.project.links).toEqual([sided("p", "s", "top", "dock"), sided("m", "p", "left")]);
    expect(decision.project.nodes[0]).toMatchObject({ kind: "media", title: "图像", references: [] });
  });

  it("brings back an image node from the detail page without its detail record", () => {
    const detail = switchNodeType(imageBoard(), "out", "detailPage");
    if (!detail.changed) throw new Error("not switched");
    const back = switchNodeType(detail.project, "out", "result");
    if (!back.changed) throw new Error("not switched");
    expect(back.notice).toBeNull();
    expect(back.project.nodes[0]).toMatchObject({ kind: "result", title: "图像", references: pictures, imageParameters: { size: "auto", resolution: "2k", model: "" } });
    expect(back.project.nodes[0]).not.toHaveProperty("detailPage");
  });

  it.each([
    ["its own kind", "out", "result"],
    ["a kind the image board does not offer", "out", "storyboard"],
    ["a node that is gone", "gone", "prompt"],
  ] as const)("leaves the board alone for %s", (_name, id, choice) => {
    expect(switchNodeType(imageBoard(), id, choice as NodeTypeChoice)).toEqual({ changed: false });
  });

  it("offers the detail page on the image board only", () => {
    const board = project([node("m", "media", "video", { references: pictures })]);
    expect(switchNodeType(board, "m", "detailPage")).toEqual({ changed: false });
    expect(switchNodeType(board, "m", "reverse")).toMatchObject({ changed: true });
  });
});
