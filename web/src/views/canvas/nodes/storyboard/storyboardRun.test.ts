import { describe, expect, it } from "vitest";
import { image, link, node, project } from "../../board/testBoard";
import { doneNotice, linkedImageCount, linkTargetHandle, planStoryboard, runningStoryboardSources, storyboardChoices, storyboardImages, storyboardScript, storyboardSummary, withStoryboardFrames, withStoryboardLinksMended } from "./storyboardRun";

const template = (id: string, content: string) => ({ id, name: id, content, builtin: false, managedCode: null, managedRevision: null, userModified: false });

describe("the storyboard node's stored choices", () => {
  it.each([
    [{ count: 0, size: " ", resolution: "1k" }, { count: 1, size: "9:16", resolution: "1k" }],
    [{ count: 12.6, size: " 16:9 " }, { count: 10, size: "16:9", resolution: "2k" }],
    [{ count: "6" }, { count: 4, size: "9:16", resolution: "2k" }],
    [{ count: Number.NaN, templateId: "t2", modelRecordId: "r1" }, { count: 4, size: "9:16", resolution: "2k", templateId: "t2", modelRecordId: "r1" }],
    [undefined, { count: 4, size: "9:16", resolution: "2k" }],
  ])("%j reads as %j", (stored, expected) => {
    expect(storyboardChoices(node("s", "storyboard", "video", { storyboard: stored }))).toEqual(expected);
  });

  it("summarises count, size and resolution", () => {
    expect(storyboardSummary({ count: 4, size: "9:16", resolution: "2k" })).toBe("4 张 · 9:16 · 2K");
  });
});

describe("the script", () => {
  it.each([
    ["分镜：{{prompt}}，再来一遍{{prompt}}", "猫", "分镜：猫，再来一遍猫"],
    ["按镜头拆分", "猫\n狗", "按镜头拆分\n\n上游文案：\n猫\n狗"],
  ])("%s", (templateText, upstream, expected) => {
    expect(storyboardScript(templateText, upstream)).toBe(expected);
  });
});

describe("images from linked nodes", () => {
  it("sends a picture reached through two nodes once, counts it twice, and leaves videos and other boards' kinds out", () => {
    const shared = image("shared");
    const board = project(
      [
        node("s", "storyboard"),
        node("m1", "media", "video", { references: [shared, image("v", { kind: "video" })] }),
        node("m2", "media", "video", { references: [{ ...shared, id: "copy" }, image("b")] }),
        node("m0", "media", "video", { references: [image("deep")] }),
        node("p", "prompt", "video", { prompt: "x" }),
      ],
      [link("m1", "s"), link("m2", "s"), link("m0", "m2"), link("p", "s")],
    );
    expect(storyboardImages(board, board.nodes[0]!).map((entry) => entry.id)).toEqual(["shared", "b", "deep"]);
    expect(linkedImageCount(board, board.nodes[0]!)).toBe(4);
  });
});

describe("pressing the generate button", () => {
  const model = { recordId: "r1", modelId: "seedream", hasKey: true };
  const templates = { list: [template("t1", " 拆成分镜：{{prompt}} "), template("t2", "第二套")], defaultId: "t2" };
  const full = (extra: object = {}) =>
    project(
      [
        node("s", "storyboard", "video", { storyboard: { count: 3, ...extra } }),
        node("p1", "prompt", "video", { prompt: "少年出发" }),
        node("p2", "prompt", "video", { prompt: "", promptItems: [{ id: "i", title: "", content: "少年出发" }, { id: "j", title: "结尾", content: "回家" }] }),
        node("m", "media", "video", { references: [image("a")] }),
      ],
      [link("p1", "s"), link("p2", "s"), link("m", "s")],
    );

  it.each([
    ["no template text", { list: [template("t1", "  ")], defaultId: "" }, full(), model, "请先选择分镜模板"],
    ["no prompt node", templates, project([node("s", "storyboard"), node("m", "media", "video", { references: [image("a")] })], [link("m", "s")]), model, "还缺少上游文案"],
    ["no images", templates, project([node("s", "storyboard"), node("p", "prompt", "video", { prompt: "x" })], [link("p", "s")]), model, "还缺少图像"],
    ["no model", templates, full(), null, "分镜图模型池为空"],
    ["no key", templates, full(), { ...model, hasKey: false }, "服务密钥未配置"],
  ])("%s", (_name, list, board, found, title) => {
    const decision = planStoryboard(board, board.nodes[0]!, list, () => found);
    expect(decision.ok ? "" : decision.notice.title).toBe(title);
  });

  it("takes the node's template, else the default, and joins distinct upstream texts", () => {
    const chosen = planStoryboard(full({ templateId: "t1" }), full().nodes[0]!, templates, () => model);
    const fallback = planStoryboard(full(), full().nodes[0]!, templates, (recordId) => (recordId === undefined ? model : null));
    expect(fallback.ok && fallback.plan.script).toBe("第二套\n\n上游文案：\n少年出发\n\n【提示词 1】\n少年出发\n\n【结尾】\n回家");
    const withChoice = full({ templateId: "t1" });
    const decision = planStoryboard(withChoice, withChoice.nodes[0]!, templates, () => model);
    expect(decision.ok && decision.plan).toMatchObject({ script: "拆成分镜：少年出发\n\n【提示词 1】\n少年出发\n\n【结尾】\n回家", choices: { count: 3 } });
    expect(chosen.ok).toBe(true);
  });
});

describe("the frames node", () => {
  it("lands right of the storyboard, docked on its left side, each run a new node", () => {
    const board = project([node("s", "storyboard", "video", { position: { x: 100, y: 50 }, width: 400, height: 663 })]);
    const first = withStoryboardFrames(board, "s", [image("f1"), image("f2")], { node: "n1", link: "l1", now: "2026-05-01T00:00:00Z" });
    const second = withStoryboardFrames(first.project, "s", [image("f3")], { node: "n2", link: "l2", now: "2026-05-01T00:00:00Z" });
    const frames = second.project.nodes.find((entry) => entry.id === "n1")!;
    expect(frames).toMatchObject({ kind: "media", title: "分镜素材", position: { x: 510, y: 50 } });
    expect(frames.references!.map((entry) => entry.id)).toEqual(["f1", "f2"]);
    expect(second.project.links).toEqual([
      { id: "l1", sourceId: "s", targetId: "n1", side: "left", mode: "dock" },
      { id: "l2", sourceId: "s", targetId: "n2", side: "left", mode: "dock" },
    ]);
  });

  it("an image board's frames go into an image result node; a deleted storyboard gets none", () => {
    const board = project([node("s", "storyboard", "image")]);
    expect(withStoryboardFrames(board, "s", [image("f")], { node: "n", link: "l", now: "" }).project.nodes[1]!.kind).toBe("result");
    expect(withStoryboardFrames(board, "gone", [image("f")], { node: "n", link: "l", now: "" })).toEqual({ project: board, created: null });
  });

  it.each([
    [3, 1, "info", "分镜图已部分生成", "已生成 3 张，1 张失败。已成功的分镜已写入下游图像节点。"],
    [4, 0, "success", "分镜图已生成", "4 张分镜图已自动加入下游图像节点。"],
  ])("%i frames, %i failures", (images, failures, tone, title, message) => {
    expect(doneNotice(images, failures)).toEqual({ tone, title, message });
  });
});

describe("older storyboard links", () => {
  it("turns a top-side link into a media node into a left-side one beside the storyboard, and leaves others", () => {
    const board = project(
      [
        node("s", "storyboard", "video", { position: { x: 100, y: 40 }, width: 400, height: 663 }),
        node("m", "media", "video", { position: { x: 0, y: 900 }, height: 600 }),
        node("p", "prompt", "video", { position: { x: 0, y: 0 } }),
      ],
      [
        { id: "old", sourceId: "s", targetId: "m", side: "top", mode: "dock" },
        { id: "prompt", sourceId: "p", targetId: "s", side: "left", mode: "dock" },
      ],
    );
    const mended = withStoryboardLinksMended(board);
    expect(mended.links.map((entry) => [entry.id, entry.side])).toEqual([["old", "left"], ["prompt", "left"]]);
    expect(mended.nodes[1]!.position).toEqual({ x: 510, y: 71.5 });
    expect(mended.nodes[2]).toBe(board.nodes[2]);
    expect(withStoryboardLinksMended(mended)).toBe(mended);
  });
});

describe("a running storyboard's sources", () => {
  const board = project(
    [
      node("s", "storyboard"),
      node("p", "prompt", "video", { prompt: "少年出发" }),
      node("m", "media", "video", { references: [image("a")] }),
      node("deep", "prompt", "video", { prompt: "更早的文案" }),
      node("idle", "storyboard"),
      node("p2", "prompt", "video", { prompt: "另一段" }),
      node("out", "result", "image"),
      node("s2", "storyboard", "image"),
      node("detail", "media", "image", { title: "一键详情页" }),
      node("m2", "media", "video"),
      node("reverse", "reverse"),
    ],
    [link("p", "s"), link("m", "s"), link("deep", "p"), link("p2", "idle"), link("out", "s2"), link("detail", "s2"), link("m2", "reverse"), link("reverse", "p")],
  );

  it.each([
    ["nothing runs", [], []],
    ["the running storyboard's linked prompt and image nodes, not what feeds them", ["s"], ["p", "m"]],
    ["an image board's result node; a detail page is no image source", ["s2"], ["out"]],
    ["two storyboards at once", ["s", "idle"], ["p", "m", "p2"]],
    ["a run of another kind highlights nothing", ["reverse", "p"], []],
    ["a stopped or deleted node highlights nothing", ["gone"], []],
  ])("%s", (_name, running, expected) => {
    expect([...runningStoryboardSources(board, new Set(running))].sort()).toEqual([...expected].sort());
  });
});

describe("where a link ends on its target", () => {
  it.each([
    ["a picture into the storyboard's top", "top", "storyboard", "top"],
    ["a prompt into the storyboard's left", "left", "storyboard", null],
    ["an older top-side link into a media node, which has no top handle", "top", "media", null],
    ["a link whose target is gone", "top", undefined, null],
    ["an untyped target", "top", null, null],
  ] as const)("%s", (_name, side, kind, handle) => {
    expect(linkTargetHandle({ side }, kind === undefined ? undefined : { kind })).toBe(handle);
  });
});
