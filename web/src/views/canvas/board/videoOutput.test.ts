import { describe, expect, it } from "vitest";
import type { GenerationParameters, VideoTask } from "../../../bridge/workRecords";
import { defaultDraftParameters } from "../../../state/draft";
import { testTask } from "../../../state/testing/tasks";
import { Wan3Models } from "./boardEdits";
import type { PoolEntry } from "../../create/parameters";
import {
  editedNodeParameters,
  elapsedText,
  nodeVideoParameters,
  videoNodeSummary,
  videoOutputDraft,
  wan3ModelsOf,
  withFinishedTasks,
  withFollowedTask,
  type VideoModelLookup,
} from "./videoOutput";
import { image, link, node, project } from "./testBoard";

const record = { modelId: "seedance-2", recordId: "rec-1", protocol: "seedance-video", hasKey: true };
const lookup = (found: Partial<VideoModelLookup> = {}) => (): VideoModelLookup => ({ record, poolEmpty: false, ...found });
const defaults = (mode = "t2v"): GenerationParameters => ({ ...defaultDraftParameters(), mode });

describe("video output draft", () => {
  const board = project(
    [
      node("m", "media", "video", { references: [image("a")] }),
      node("elsewhere", "media", "video", { references: [image("z")] }),
      node("p1", "prompt", "video", { prompt: " 海边 " }),
      node("p2", "prompt", "video", { prompt: "海边" }),
      node("items", "prompt", "video", { promptItems: [{ id: "i1", title: "", content: " 日出 " }, { id: "i2", title: "结尾", content: "落日" }, { id: "i3", title: "空", content: " " }] }),
      node("out", "result", "video", { title: "  " }),
      node("img", "result", "image"),
    ],
    [link("m", "p1"), link("p1", "out"), link("p2", "out")],
  );

  it("joins distinct prompt texts and takes only the media that reach the linked prompts", () => {
    const decision = videoOutputDraft(board, "out", defaults(), lookup());
    if (!decision.ok) throw new Error(decision.reason);
    expect(decision.draft).toMatchObject({ title: "视频输出", prompt: "海边", parameters: { model: "seedance-2", modelRecordId: "rec-1" } });
    expect(decision.draft.references.map((reference) => reference.id)).toEqual(["a"]);
  });

  it("sends prompt items as titled blocks", () => {
    const withItems = { ...board, links: [link("items", "out")] };
    const decision = videoOutputDraft(withItems, "out", defaults(), lookup());
    expect(decision).toMatchObject({ ok: true, draft: { prompt: "【提示词 1】\n日出\n\n【结尾】\n落日" } });
  });

  it.each([
    ["not a video output", "img", defaults(), lookup(), [], "找不到视频输出节点。"],
    ["empty pool", "out", defaults(), lookup({ record: null, poolEmpty: true }), [], "“视频生成”模型池为空，请先前往设置添加模型。"],
    ["no model", "out", defaults(), lookup({ record: null }), [], "请在视频输出节点重新选择生成模型。"],
    ["no key", "out", defaults(), lookup({ record: { ...record, hasKey: false } }), [], "当前视频模型绑定的 API 服务尚未配置密钥，请先前往设置保存 API Key。"],
    ["no prompt", "out", defaults(), lookup(), ["p1->out", "p2->out"], "请先通过磁吸或连线接入提示词节点。"],
    ["i2v without image", "out", defaults("i2v"), lookup(), ["m->p1"], "首尾帧模式需要先通过磁吸或连线接入图片素材。"],
    ["veo with a video", "out", defaults(), lookup({ record: { ...record, protocol: "gemini-veo" } }), [], "Gemini Veo 当前只支持图片输入。", "video"],
    ["upstream not ready", "out", defaults(), lookup(), [], "上游结果尚未准备好，完成后才能作为图像素材。", "unready"],
  ] as const)("%s", (_, id, parameters, found, unlinked, reason, media?: string) => {
    let changed = { ...board, links: board.links.filter((entry) => !(unlinked as readonly string[]).includes(entry.id)) };
    if (media === "video") changed = { ...changed, nodes: changed.nodes.map((n) => (n.id === "m" ? { ...n, references: [image("v", { kind: "video" })] } : n)) };
    if (media === "unready") changed = { ...changed, nodes: changed.nodes.map((n) => (n.id === "m" ? { ...n, references: [image("v", { kind: "video", path: "" })] } : n)) };
    expect(videoOutputDraft(changed, id, parameters, found)).toEqual({ ok: false, reason });
  });

  // A Wan 3.0 model brings the create page's own rules, ahead of the board's prompt check, and needs no
  // reference in the multimodal mode.
  const wan = lookup({ record: { ...record, modelId: "wan-3.0-r2v" } });
  it.each([
    ["a blank prompt", defaults("multi"), ["p1->out", "p2->out"], 0, "Wan 3.0 需要填写视频描述"],
    ["eleven images", defaults("multi"), [], 11, "Wan 3.0 最多支持 10 张图片、5 个视频、5 个音频"],
  ] as const)("a Wan 3.0 model refuses %s", (_, parameters, unlinked, images, reason) => {
    const nodes = board.nodes.map((n) => (n.id === "m" && images > 0 ? { ...n, references: Array.from({ length: images }, (_, i) => image("w" + i)) } : n));
    const changed = { ...board, nodes, links: board.links.filter((entry) => !(unlinked as readonly string[]).includes(entry.id)) };
    expect(videoOutputDraft(changed, "out", parameters, wan)).toEqual({ ok: false, reason });
  });

  it("accepts a multimodal Wan 3.0 draft without references, which other models refuse", () => {
    const bare = { ...board, links: [link("p2", "out")] };
    expect(videoOutputDraft(bare, "out", defaults("multi"), wan)).toMatchObject({ ok: true, draft: { prompt: "海边", references: [] } });
    expect(videoOutputDraft(bare, "out", defaults("multi"), lookup())).toEqual({ ok: false, reason: "多模态模式需要先通过磁吸或连线接入图像素材。" });
  });

  it.each([
    ["its own Wan model", { model: "wan-3.0-global-prime-r2v" }, "seedance-2", Wan3Models.InUse],
    ["the settings' Wan default", undefined, "wan-3.0-r2v", Wan3Models.InUse],
    ["its own other model over a Wan default", { model: "seedance-2" }, "wan-3.0-r2v", Wan3Models.Unused],
  ] as const)("a video output node with %s", (_, parameters, fallback, expected) => {
    const withOutput = project([node("out", "result", "video", parameters ? { parameters } : {}), node("img", "result", "image")]);
    expect(wan3ModelsOf(withOutput, fallback)).toBe(expected);
  });

  it("accepts image-to-video with an empty prompt and one image", () => {
    const quiet = project([node("m", "media", "video", { references: [image("a")] }), node("p", "prompt"), node("out", "result")], [link("m", "p"), link("p", "out")]);
    expect(videoOutputDraft(quiet, "out", defaults("i2v"), lookup())).toMatchObject({ ok: true, draft: { prompt: "", parameters: { mode: "i2v" } } });
  });
});

describe("the node's own parameters", () => {
  const pool: PoolEntry[] = [
    { recordId: "fast", modelId: "seedance-2.0-fast-t2v", serviceId: "s1", name: "快速", protocol: "seedance-video" },
    { recordId: "wan", modelId: "wan-3.0-r2v", serviceId: "s2", name: "Wan", protocol: "seedance-video" },
  ];
  const base = { ...defaults(), model: "seedance-2.0-fast-t2v", modelRecordId: "fast" };

  // The node's mode rules over the mode its parameters were stored with, and the Seedance 2.0 id follows it.
  it.each([
    ["no parameters of its own", {}, { mode: "t2v", model: "seedance-2.0-fast-t2v" }],
    ["its own parameters", { parameters: { seconds: "10", model: "seedance-2.0-global-mini-t2v", region: "global" } }, { seconds: "10", model: "seedance-2.0-global-mini-t2v" }],
    ["a mode of its own", { resultMode: "multi" }, { mode: "multi", model: "seedance-2.0-fast-multi", modelRecordId: "fast" }],
    ["a mode and a global model", { resultMode: "i2v", parameters: { model: "seedance-2.0-global-mini-t2v", region: "global", mode: "t2v" } }, { mode: "i2v", model: "seedance-2.0-global-mini-i2v" }],
    ["a mode and a model of another family", { resultMode: "multi", parameters: { model: "veo-3", mode: "t2v" } }, { mode: "multi", model: "veo-3" }],
    ["the image mode, which is not a video mode", { resultMode: "image" }, { mode: "t2v" }],
  ] as const)("a node with %s", (_, fields, expected) => {
    expect(nodeVideoParameters(node("out", "result", "video", fields), base)).toMatchObject(expected);
  });

  it("keeps every edit in the node, with the mode the edit leaves as the node's mode", () => {
    let out = node("out", "result", "video");
    out = { ...out, ...editedNodeParameters(out, base, { seconds: "8" }, pool) };
    out = { ...out, ...editedNodeParameters(out, base, { mode: "multi" }, pool) };
    expect(out).toMatchObject({ resultMode: "multi", parameters: { seconds: "8", mode: "multi", model: "seedance-2.0-fast-multi", modelRecordId: "fast" } });
    // A Wan 3.0 model forces the multimodal mode and its own limits; the node's mode follows.
    const toT2v = { ...out, ...editedNodeParameters(out, base, { mode: "t2v" }, pool) };
    const wan = { ...toT2v, ...editedNodeParameters(toT2v, base, { model: "wan-3.0-r2v", modelRecordId: "wan" }, pool) };
    expect(wan).toMatchObject({ resultMode: "multi", parameters: { model: "wan-3.0-r2v", modelRecordId: "wan", mode: "multi", returnLastFrame: false, seconds: "8" } });
    const draft = videoOutputDraft(project([node("p", "prompt", "video", { prompt: "海" }), wan], [link("p", "out")]), "out", base, lookup({ record: { ...record, modelId: "wan-3.0-r2v", recordId: "wan" } }));
    expect(draft).toMatchObject({ ok: true, draft: { parameters: { mode: "multi", seconds: "8", modelRecordId: "wan" } } });
  });

  it("follows a submitted task with the parameters sent, dropping the earlier result, once", () => {
    const shown = image("old", { kind: "video" });
    const board = project([node("out", "result", "video", { taskId: "t0", resultOutput: shown, resultOutputs: [shown] }), node("other", "result", "video", { resultOutput: shown })]);
    const followed = withFollowedTask(board, "out", { ...base, seconds: "6" }, "t1");
    expect(followed.nodes[0]).toMatchObject({ taskId: "t1", resultOutputKind: "video", parameters: { seconds: "6" } });
    expect(followed.nodes[0]).not.toHaveProperty("resultOutput");
    expect(followed.nodes[0]).not.toHaveProperty("resultOutputs");
    expect(followed.nodes[1]).toBe(board.nodes[1]);
    expect(withFollowedTask(followed, "out", { ...base, seconds: "6" }, "t1")).toBe(followed);
    expect(withFollowedTask(board, "gone", base, "t1")).toBe(board);
  });
});

describe("finished tasks on the board", () => {
  const done = (overrides: Partial<VideoTask> = {}) =>
    testTask("t1", { status: "completed", title: "", outputPath: "/videos/t1.mp4", updatedAt: "2026-05-02T00:00:00Z", costSource: "provider_actual", costAmount: 3, costCurrency: "POINTS", ...overrides });

  it("shows the video in every node following the task and adds one history entry", () => {
    const board = project([node("a", "result", "video", { taskId: "t1" }), node("b", "result", "video", { taskId: "t1" }), node("c", "result", "video", { taskId: "other" })]);
    const after = withFinishedTasks(board, [done()]);
    expect(after.nodes.map((n) => n.resultOutput?.path ?? null)).toEqual(["/videos/t1.mp4", "/videos/t1.mp4", null]);
    expect(after.history).toEqual([
      expect.objectContaining({ id: "video-task-t1", title: "视频作品", kind: "video", createdAt: "2026-05-02T00:00:00Z", costAmount: 3, costCurrency: "POINTS", reference: expect.objectContaining({ id: "task-reference-t1", name: "上游视频", role: "reference" }) }),
    ]);
    expect(withFinishedTasks(after, [done()])).toBe(after);
  });

  it("replaces a remote video by the local file but keeps a local one and the entry's first time and cost", () => {
    const board = project([node("a", "result", "video", { taskId: "t1", resultOutput: image("remote", { kind: "video", path: "https://cdn/x.mp4" }) })], [], {
      history: [{ id: "video-task-t1", title: "t", kind: "video", reference: image("r", { kind: "video", path: "/local/keep.mp4" }), prompt: "", createdAt: "2026-01-01T00:00:00Z", costAmount: 9 }],
    });
    const after = withFinishedTasks(board, [done({ outputPath: null, outputUrl: "https://cdn/x2.mp4", costSource: null })]);
    expect(after.nodes[0]!.resultOutput!.path).toBe("https://cdn/x2.mp4");
    expect(after.history[0]).toMatchObject({ createdAt: "2026-01-01T00:00:00Z", costAmount: 9, reference: { path: "/local/keep.mp4" } });
  });

  it("ignores tasks that are not finished with a video", () => {
    const board = project([node("a", "result", "video", { taskId: "t1" })]);
    expect(withFinishedTasks(board, [done({ outputPath: null, outputUrl: null }), testTask("t2", { status: "in_progress" })])).toBe(board);
  });
});

describe("display", () => {
  it.each([
    [0, "0s"],
    [59.9, "59s"],
    [61, "1:01"],
    [5999, "99:59"],
    [6000, "100m"],
  ])("%d seconds read %s", (seconds, text) => {
    expect(elapsedText(seconds)).toBe(text);
  });

  it("names the node's state collapsed and open", () => {
    const running = testTask("t", { status: "in_progress", progress: 40 });
    expect(videoNodeSummary(running, false, false)).toBe("生成中 40%");
    expect(videoNodeSummary(running, false, true)).toBe("正在生成视频 40%");
    expect(videoNodeSummary(testTask("t", { status: "failed" }), false, false)).toBe("生成失败");
    expect(videoNodeSummary(undefined, true, false)).toBe("正在提交");
    expect(videoNodeSummary(undefined, false, true)).toBe("等待生成视频");
  });
});
