import { describe, expect, it, vi } from "vitest";
import { DETAIL_PAGE_TITLE } from "./boardRecords";
import {
  baseImageNumber,
  durationText,
  imageHistoryEntry,
  withImageOutputs,
  imageRunInput,
  itemsNotice,
  mergeHistory,
  multiImageEditPrompt,
  promptRunStart,
  resultLine,
  RunCancelled,
  withAttempts,
  type ImageModelChoice,
} from "./imageRun";
import { image, link, node, project } from "./testBoard";

describe("multi-image edit prompt", () => {
  const three = [image("a", { alias: "  蓝色杯子  " }), image("b"), image("c")];

  it.each([
    ["请使用图2把背景换成海边", 2],
    ["基于@图三，加一顶帽子", 3],
    ["以图3为底图，把图1的猫放进去", 3],
    ["把图1作为基准图，换色", 1],
    ["图二当作画布", 2],
    ["图十二设为主图", 12],
    ["二十", null],
    ["把图1的猫放进图2", null],
  ])("%s names base image %s", (instruction, base) => {
    expect(baseImageNumber(instruction)).toBe(base);
  });

  it("moves the base image to the front and rewrites every mention by its new place", () => {
    const { prompt, images } = multiImageEditPrompt("以图3为底图，把图1的猫放进去", three);
    expect(images.map((entry) => entry.id)).toEqual(["c", "a", "b"]);
    expect(prompt).toBe(
      [
        "这是多图图像编辑任务。必须生成执行编辑后的新图片，不能把任何输入图片原样返回。",
        "【输入图片映射】\n- Image 1（第1张输入图片）= 界面图3；这是编辑基准图\n- Image 2（第2张输入图片）= 界面图1，素材名称“蓝色杯子”\n- Image 3（第3张输入图片）= 界面图2",
        "【必须执行的编辑指令】\n以第1张输入图片（Image 1，对应界面图3）为底图，把第2张输入图片（Image 2，对应界面图1）的猫放进去",
        "严格按照上面的 Image 序号取用对应图片。只修改指令要求的对象和区域，未指定区域保持基准图的构图、光线和质感。输出中必须能清楚看到指令要求的变化，只输出一张最终图片。",
      ].join("\n\n"),
    );
  });

  it("leaves a mention of an image that is not attached, and keeps the order without a base", () => {
    const { prompt, images } = multiImageEditPrompt("把图9的颜色用在@图2上", three.slice(0, 2));
    expect(images.map((entry) => entry.id)).toEqual(["a", "b"]);
    expect(prompt).toContain("【必须执行的编辑指令】\n把图9的颜色用在第2张输入图片（Image 2，对应界面图2）上");
    expect(prompt).not.toContain("基准图\n");
  });
});

describe("image node input refuses in order", () => {
  const usable: ImageModelChoice["record"] = { modelId: "gpt-image-1", recordId: "rec", protocol: "openai-image", managed: false, hasKey: true };
  const choose = (record: ImageModelChoice["record"] = usable, poolEmpty = false) => (feature: ImageModelChoice["feature"]): ImageModelChoice => ({ feature, record, poolEmpty });
  const board = (prompt: string, references = [image("r1")]) =>
    project(
      [
        node("p", "prompt", "image", { prompt }),
        node("m", "media", "image", { references }),
        node("out", "result", "image", { imageParameters: { size: "3:2", resolution: "1k", model: "" } }),
        node("lone", "prompt", "image", { prompt: "x" }),
        node("detail", "media", "image", { title: DETAIL_PAGE_TITLE }),
      ],
      [link("m", "p"), link("p", "out")],
    );

  it.each([
    ["missing node", board("猫"), "gone", { from: "node" }, choose(), "找不到图像节点。"],
    ["detail page is no image node", board("猫"), "detail", { from: "node" }, choose(), "找不到图像节点。"],
    ["text run from an unlinked prompt", board("猫"), "out", { from: "prompt", promptId: "lone", run: "text" }, choose(), "文生图需要当前提示词节点直接连接图像节点。"],
    ["edit run from an unlinked prompt", board("猫"), "out", { from: "prompt", promptId: "lone", run: "edit" }, choose(), "图像编辑需要当前提示词节点直接连接图像节点。"],
    ["items run whose link is gone", board("猫"), "out", { from: "prompt", promptId: "lone", run: "items", sends: "text" }, choose(), "当前节点与图像节点的连线已失效，请重新连接后再运行。"],
    ["edit without images", board("猫", []), "out", { from: "prompt", promptId: "p", run: "edit" }, choose(), "请先为提示词节点接入至少一张图片。"],
    ["empty prompt", board("  "), "out", { from: "node" }, choose(), "请先在提示词节点填写内容。"],
    ["too many images", board("猫", Array.from({ length: 15 }, (_, i) => image("x" + i))), "out", { from: "node" }, choose(), "图片生成最多支持 14 张参考图；当前接入了 15 张，请移除多余素材后重试。"],
    ["empty pool", board("猫"), "out", { from: "node" }, choose(null, true), "“图像编辑”模型池为空，请先前往设置添加模型。"],
    ["no model chosen", board("猫"), "out", { from: "prompt", promptId: "p", run: "text" }, choose(null, false), "请先在图像节点选择图像模型。"],
    ["no key", board("猫"), "out", { from: "prompt", promptId: "p", run: "text" }, choose({ ...usable, hasKey: false }), "当前图像生成模型绑定的 API 服务尚未配置密钥，请先前往设置保存 API Key。"],
    ["seedance model on openai", board("猫"), "out", { from: "node" }, choose({ ...usable, modelId: "veveduda-image-g2-i2i" }), "当前图像节点选择了 Seedance 图像模型，请改选 OpenAI Images 模型。"],
    ["text-only model with images", board("猫"), "out", { from: "node" }, choose({ ...usable, managed: true, protocol: "seedance-image", modelId: "veveduda-image-g2-t2i" }), "当前图像模型仅支持文生图，请移除参考图或在图像节点改用图生图模型。"],
    ["dall-e-3 with images", board("猫"), "out", { from: "node" }, choose({ ...usable, modelId: "dall-e-3" }), "DALL-E 3 不支持参考图编辑，请移除参考图或在图像节点改用 GPT Image 模型。"],
  ] as const)("%s", (_, input, outputId, origin, chooser, reason) => {
    expect(imageRunInput(input, outputId, origin, chooser)).toEqual({ ok: false, reason });
  });

  it("sends the prompt node's images through the edit prompt, and text alone for a text run", () => {
    const edit = imageRunInput(board("把图1变成红色"), "out", { from: "node" }, choose());
    if (!edit.ok) throw new Error(edit.reason);
    expect(edit.input).toMatchObject({ title: "out", archivePrompt: "把图1变成红色", archiveSource: "edit", size: "3:2", resolution: "1k", model: "gpt-image-1", modelRecordId: "rec" });
    expect(edit.input.images.map((entry) => entry.id)).toEqual(["r1"]);
    expect(edit.input.prompt).toContain("第1张输入图片（Image 1，对应界面图1）变成红色");
    const text = imageRunInput(board("猫"), "out", { from: "prompt", promptId: "p", run: "text" }, choose());
    expect(text).toMatchObject({ ok: true, input: { prompt: "猫", images: [], archiveSource: "canvas" } });
  });

  // The items of a text run are texts to draw from scratch, whatever picture the output node already shows.
  it("sends an items text run as text alone when the output node holds its own picture", () => {
    const withPicture = board("猫", []);
    const own = { ...withPicture, nodes: withPicture.nodes.map((entry) => (entry.id === "out" ? { ...entry, references: [image("own")] } : entry)) };
    const items = imageRunInput(own, "out", { from: "prompt", promptId: "p", run: "items", sends: "text" }, choose());
    expect(items).toMatchObject({ ok: true, input: { images: [], archiveSource: "canvas" } });
    const edits = imageRunInput(own, "out", { from: "prompt", promptId: "p", run: "items", sends: "edit" }, choose());
    expect(edits).toMatchObject({ ok: true, input: { archiveSource: "edit" } });
  });

  it("sends the node's size and resolution as the chosen model offers them", () => {
    const text = imageRunInput(board("猫"), "out", { from: "prompt", promptId: "p", run: "text" }, choose({ ...usable, modelId: "dall-e-2" }));
    expect(text).toMatchObject({ ok: true, input: { size: "1:1", resolution: "1k", model: "dall-e-2" } });
  });
});

describe("results", () => {
  it.each([
    [999, "999毫秒"],
    [1500, "1.5秒"],
    [60_000, "1分0.0秒"],
    [125_250, "2分5.3秒"],
  ])("%d ms reads %s", (ms, text) => {
    expect(durationText(ms)).toBe(text);
  });

  it.each([
    [{ width: 1536, height: 1024, requestedSize: "3:2", durationMs: 1500, resolution: "2k" }, "1536×1024 · 画幅 3:2 · 用时 1.5秒 · 2K"],
    [{ width: 1024, height: 1024, requestedSize: "16:9", resolution: "1k" }, "1024×1024 · 画幅 1:1 · 目标 16:9 · 1K"],
    [{ requestedSize: "9:16", resolution: "4k" }, "尺寸读取中 · 画幅 9:16 · 4K"],
  ])("%o shows %s", (facts, line) => {
    expect(resultLine(facts)).toBe(line);
  });

  it("merges history newest first, replacing the same id and keeping 200", () => {
    const entry = (id: string, createdAt: string) => ({ id, title: id, kind: "image" as const, reference: image(id), prompt: "", createdAt });
    const old = Array.from({ length: 200 }, (_, i) => entry("o" + i, `2026-01-01T00:${String(i % 60).padStart(2, "0")}:00Z`));
    const merged = mergeHistory([entry("same", "2026-01-02T00:00:00Z"), ...old], [entry("same", "2026-03-01T00:00:00Z"), entry("new", "2026-02-01T00:00:00Z")]);
    expect(merged).toHaveLength(200);
    expect(merged.slice(0, 2).map((e) => e.id)).toEqual(["same", "new"]);
    expect(merged.filter((e) => e.id === "same")).toHaveLength(1);
  });
});

describe("prompt items", () => {
  it("counts two failures and a success as a success, and three failures as a failure", async () => {
    const wait = vi.fn(async () => undefined);
    let calls = 0;
    await expect(withAttempts(async () => (++calls < 3 ? Promise.reject("busy") : "ok"), wait, () => false)).resolves.toBe("ok");
    expect(wait.mock.calls).toEqual([[450], [900]]);
    calls = 0;
    await expect(withAttempts(async () => Promise.reject(`fail ${++calls}`), wait, () => false)).rejects.toBe("fail 3");
  });

  // Each attempt is a paid request: once the run is stopped, the waits end in a cancellation, not another try.
  it("sends no further attempt once the run is stopped", async () => {
    let calls = 0;
    let stopped = false;
    const wait = async () => {
      stopped = true;
    };
    await expect(withAttempts(async () => { calls += 1; throw new Error("busy"); }, wait, () => stopped)).rejects.toBeInstanceOf(RunCancelled);
    expect(calls).toBe(1);
  });

  it("does not retry a cancellation", async () => {
    let calls = 0;
    await expect(withAttempts(async () => { calls += 1; throw new RunCancelled(); }, async () => undefined, () => false)).rejects.toBeInstanceOf(RunCancelled);
    expect(calls).toBe(1);
  });

  it.each([
    [[{ index: 0 }, { index: 1 }], "提示词已并行生成", "已生成 2 张图片，结果已写入图片输出节点。"],
    [[{ index: 0 }, { index: 1, error: "超时" }], "提示词已部分生成", "已生成 1 张图片，1 份失败项已标红，结果已写入图片输出节点。"],
    [
      [{ index: 0, error: "a" }, { index: 1, error: "b" }, { index: 2, error: "c" }, { index: 3, error: "d" }],
      "提示词拆分生成失败",
      "提示词拆分后全部生成失败：1：a；2：b；3：c",
    ],
  ])("%j", (outcomes, title, message) => {
    expect(itemsNotice(outcomes)).toMatchObject({ title, message });
  });
});

describe("writing image results", () => {
  const input = { title: "图像", prompt: "p", archivePrompt: "猫", archiveSource: "canvas" as const, images: [], protocol: "openai-image", model: "gpt-image-1", modelRecordId: "rec", size: "auto", resolution: "2k" };
  const result = (id: string, width: number | null = 1024, height: number | null = 768) => ({ output: image(id), costAmount: null, costCurrency: null, width, height, durationMs: null });

  it("puts every output in the node, the first as its result, clears the task and adds the entries", () => {
    const board = project([node("out", "result", "image", { taskId: "old", resultOutput: image("stale") })]);
    const entries = [imageHistoryEntry("h1", "提示词 1", input, result("a"), "2026-05-02T00:00:00Z", 1200), imageHistoryEntry("h2", "提示词 3", input, result("b", null, 0), "2026-05-02T00:00:00Z", 800)];
    const after = withImageOutputs(board, "out", input, [image("a"), image("b")], entries);
    expect(after.nodes[0]).toMatchObject({ resultOutputKind: "image", resultOutput: { id: "a" }, imageParameters: { model: "gpt-image-1", modelRecordId: "rec" } });
    expect(after.nodes[0]!.resultOutputs!.map((r) => r.id)).toEqual(["a", "b"]);
    expect(after.nodes[0]).not.toHaveProperty("taskId");
    expect(after.history[0]).toMatchObject({ id: "h1", width: 1024, height: 768, aspectRatio: "4:3", durationMs: 1200, prompt: "猫" });
    expect(after.history[1]).toMatchObject({ id: "h2", aspectRatio: "auto" });
    expect(after.history[1]).not.toHaveProperty("width");
  });

  it("leaves the node alone when nothing succeeded", () => {
    const board = project([node("out", "result", "image", { resultOutput: image("kept") })]);
    expect(withImageOutputs(board, "out", input, [], [])).toBe(board);
  });
});

describe("a prompt node's own runs", () => {
  const board = project(
    [
      node("m", "media", "image", { references: [image("a")] }),
      node("edit", "prompt", "image", { prompt: "把图1变红" }),
      node("bare", "prompt", "image", { prompt: "猫" }),
      node("empty", "prompt", "image", { prompt: "  " }),
      node("items", "prompt", "image", { promptItems: [{ id: "i1", title: "", content: "狗", status: "completed" }] }),
      node("two", "prompt", "image", { prompt: "鸟" }),
      node("new", "prompt", "image", { prompt: "鱼" }),
      node("out", "result", "image"),
      node("out2", "result", "image"),
      node("out3", "result", "image"),
      node("out4", "result", "image"),
      node("out5", "result", "image"),
      node("out6", "result", "image"),
      node("out7", "result", "image"),
      // The image board's way in for pictures: an image node holding them, linked into the prompt.
      node("pictures", "result", "image", { references: [image("p")] }),
      node("fed", "prompt", "image", { prompt: "换成雪景" }),
      node("out8", "result", "image"),
    ],
    [
      link("m", "edit"), link("edit", "out"), link("bare", "out2"), link("empty", "out3"), link("m", "empty"),
      link("items", "out4"), link("two", "out5"), link("two", "out6"), link("m", "two"), link("pictures", "fed"), link("fed", "out8"),
    ],
  );

  it.each([
    ["edit", "edit", [], { start: "single", outputId: "out" }],
    ["edit", "text", [], { start: "single", outputId: "out" }],
    ["bare", "text", [], { start: "single", outputId: "out2" }],
    ["bare", "edit", [], { start: "refuse", notice: { title: "请先接入图片", message: "图像编辑需要至少一张上游图片；纯文字生成请选“文生图”。" } }],
    ["empty", "edit", [], { start: "refuse", notice: { title: "请先填写提示词", message: "提示词节点需要文字内容才能生成图片。" } }],
    ["items", "text", [], { start: "items", outputId: "out4" }],
    ["items", "edit", [], { start: "refuse", notice: { title: "请先接入图片", message: "图像编辑需要至少一张上游图片；纯文字生成请选“文生图”。" } }],
    ["two", "edit", [], { start: "refuse", notice: { title: "请选择图像节点", message: "这个提示词连接了多个图像节点，请先选中要写入结果的节点。" } }],
    ["two", "edit", ["out6"], { start: "single", outputId: "out6" }],
    ["new", "edit", [], { start: "createOutput" }],
    ["fed", "edit", [], { start: "single", outputId: "out8" }],
  ] as const)("%s with %s (selected %j)", (id, run, selected, start) => {
    expect(promptRunStart(board, id, run, selected)).toEqual(start);
  });

  it("does nothing for a node that is gone", () => {
    expect(promptRunStart(board, "gone", "edit", [])).toBeNull();
  });
});
