import { describe, expect, it } from "vitest";
import type { CanvasImageResult } from "../../../../bridge/workRecords";
import { counter, image, link, node, project } from "../../board/testBoard";
import type { ImageRunInput } from "../../board/imageRun";
import { allFailedMessage, asDetailPageNode, detailStatusLine, doneNotice, planDetailPage, productImages, withDetailPrompts, withDetailResults, DEFAULT_DETAIL_PAGE } from "./detailPageRun";

const detail = (extra = {}) => asDetailPageNode(node("d", "result", "image", { references: [image("own")], imageParameters: { size: "auto", resolution: "2k", model: "" }, ...extra }));
const model = { recordId: "r", modelId: "m", protocol: "seedance-image", hasKey: true };
const chat = { recordId: "c", modelId: "gpt", protocol: "openai-chat", hasKey: true };
const result = (id: string): CanvasImageResult => ({ output: image(id), costAmount: null, costCurrency: null, width: 64, height: 48, durationMs: 10 });

describe("the detail-page node's photos and checks", () => {
  it("becomes a media node with the default record and keeps its references", () => {
    const made = detail();
    expect(made).toMatchObject({ kind: "media", title: "一键详情页", detailPage: DEFAULT_DETAIL_PAGE, references: [image("own")] });
    expect(made.imageParameters).toBeUndefined();
  });

  it("gathers its own photos, linked media nodes (each once, through loops) and linked image outputs, one per path", () => {
    const board = project(
      [
        detail(),
        node("m1", "media", "image", { references: [image("a"), image("v", { kind: "video" })] }),
        node("m2", "media", "image", { references: [image("b"), { ...image("a"), id: "a-again" }] }),
        node("r", "result", "image", { resultOutputs: [image("out")], references: [image("not-an-output")] }),
      ],
      [link("m1", "d"), link("m2", "m1"), link("m1", "m2"), link("r", "d")],
    );
    expect(productImages(board, board.nodes[0]!).map((entry) => entry.id)).toEqual(["own", "a", "b", "out"]);
  });

  it.each([
    ["custom channel", "custom", detail(), model, chat, "功能仅限默认渠道"],
    ["no photo", "default", detail({ references: [] }), model, chat, "请先添加产品图"],
    ["no image model", "default", detail(), null, chat, "图像生成模型池为空"],
    ["image model without key", "default", detail(), { ...model, hasKey: false }, chat, "服务密钥未配置"],
    ["no analysis model", "default", detail(), model, null, "图像分析模型未配置"],
    ["analysis model without tools", "default", detail(), model, { ...chat, protocol: "anthropic-chat" }, "模型不支持工具调用"],
  ] as const)("%s", (_name, mode, self, imageModel, analysisModel, title) => {
    const decision = planDetailPage(mode, project([self]), self, imageModel, analysisModel);
    expect(decision.ok ? "" : decision.notice.title).toBe(title);
  });
});

describe("where the prompts and pictures go", () => {
  const ids = { node: "p-new", link: "l-new", item: counter("item"), now: "2026-05-01T00:00:00.000Z" };

  it("creates a prompt node beside the detail page, then reuses it and keeps its item ids", () => {
    const first = withDetailPrompts(project([detail()]), "d", ["甲", "乙"], ids);
    expect(first.promptId).toBe("p-new");
    const prompt = first.project.nodes.find((entry) => entry.id === "p-new")!;
    expect(prompt).toMatchObject({ kind: "prompt", board: "image", title: "提示词", prompt: "", position: { x: 480, y: 0 } });
    expect(prompt.promptItems).toEqual([
      { id: "item-1", title: "提示词 1", content: "甲", status: "completed" },
      { id: "item-2", title: "提示词 2", content: "乙", status: "completed" },
    ]);
    expect(first.project.links).toEqual([{ id: "l-new", sourceId: "d", targetId: "p-new", side: "left", mode: "wire" }]);
    const again = withDetailPrompts(first.project, "d", ["丙", "丁", "戊"], ids);
    expect(again.project.nodes).toHaveLength(2);
    expect(again.project.nodes.find((entry) => entry.id === "p-new")!.promptItems!.map((item) => item.id)).toEqual(["item-1", "item-2", "item-3"]);
    expect(again.project.nodes[0]!.detailPage).toMatchObject({ prompts: ["丙", "丁", "戊"] });
  });

  const input: ImageRunInput = { title: "详情页图片", prompt: "", archivePrompt: "", archiveSource: "canvas", images: [], protocol: "p", model: "m", modelRecordId: "r", size: "3:4", resolution: "2k" };
  const outcomes = [
    { index: 0, prompt: "甲", result: result("img-1") },
    { index: 1, prompt: "乙", error: "超时" },
    { index: 2, prompt: "丙", result: result("img-3") },
  ];

  it("marks the items, files the pictures in a new image node fed by the prompt node and in the history", () => {
    const placed = withDetailPrompts(project([detail()]), "d", ["甲", "乙", "丙"], ids).project;
    const entryIds = counter("entry");
    const done = withDetailResults(placed, { detail: "d", prompt: "p-new", output: "o", link: "l-o", entry: entryIds, now: ids.now }, input, outcomes, 5);
    expect(done.nodes.find((entry) => entry.id === "p-new")!.promptItems!.map((item) => [item.status, item.error])).toEqual([
      ["completed", undefined],
      ["failed", "超时"],
      ["completed", undefined],
    ]);
    const output = done.nodes.find((entry) => entry.id === "o")!;
    expect(output).toMatchObject({ kind: "result", board: "image", resultOutput: image("img-1"), position: { x: 960, y: 0 } });
    expect(output.resultOutputs!.map((entry) => entry.id)).toEqual(["img-1", "img-3"]);
    expect(done.links.at(-1)).toEqual({ id: "l-o", sourceId: "p-new", targetId: "o", side: "left", mode: "wire" });
    expect(done.history.map((entry) => [entry.title, entry.prompt])).toEqual([
      ["详情页图片 1", "甲"],
      ["详情页图片 3", "丙"],
    ]);
  });

  it("uses the image node the prompt node already feeds", () => {
    const placed = withDetailPrompts(project([detail(), node("o-old", "result", "image")]), "d", ["甲"], ids).project;
    const linked = { ...placed, links: [...placed.links, link("p-new", "o-old")] };
    const done = withDetailResults(linked, { detail: "d", prompt: "p-new", output: "o", link: "l-o", entry: counter(), now: ids.now }, input, outcomes.slice(0, 1), 5);
    expect(done.nodes.map((entry) => entry.id)).toEqual(["d", "o-old", "p-new"]);
    expect(done.nodes[1]!.resultOutput).toEqual(image("img-1"));
  });

  it.each([
    [outcomes, "info", "详情页部分生成完成", "已生成 2 张图片，1 份失败项已标红并写入下游图像节点。"],
    [[outcomes[0]!], "success", "详情页生成完成", "已生成 1 张图片并写入下游图像节点。"],
  ] as const)("notice %#", (list, tone, title, message) => {
    expect(doneNotice(list)).toEqual({ tone, title, message });
  });

  it("names the first three failures when every prompt failed", () => {
    const failed = [1, 2, 3, 4].map((n) => ({ index: n - 1, prompt: "", error: `错误${n}` }));
    expect(allFailedMessage(failed)).toBe("详情页图片全部生成失败：第1份：错误1；第2份：错误2；第3份：错误3");
    expect(allFailedMessage([])).toBe("详情页图片全部生成失败：请检查模型协议或 API 返回。");
  });

  it.each([
    [{ status: "searching" }, true, null, "正在联网检索同类卖点…"],
    [{ status: "generating", prompts: ["a", "b"] }, true, null, "正在并行生成 2 张…"],
    [{ status: "generating" }, true, 12, "正在并行生成 12 张…"],
    [{ status: "generating" }, true, null, "正在并行生成 AI 分析数量 张…"],
    [{ status: "completed", prompts: ["a"] }, false, null, "已完成 · 1 份隐藏提示词"],
    [{ status: "failed", error: "" }, false, null, "生成失败"],
    [{ status: "idle" }, false, null, "已接入 2 张产品图，默认按 AI 分析结果决定图片数量"],
    [{ status: "idle" }, false, 9, "已接入 2 张产品图，运行后生成 9 张"],
  ] as const)("status %j while running %s", (state, running, chosen, line) => {
    expect(detailStatusLine({ ...DEFAULT_DETAIL_PAGE, ...state, prompts: "prompts" in state ? [...state.prompts] : [] }, running, 2, chosen)).toBe(line);
  });
});
