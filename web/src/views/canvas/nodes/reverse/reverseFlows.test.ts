import { describe, expect, it } from "vitest";
import { image, link, node, project } from "../../board/testBoard";
import type { CanvasProject } from "../../board/boardRecords";
import { retryAnalysisItem } from "./analysis";
import { keyFramePlan } from "./framePlan";
import { reverseStateOf, stepsOf, type AnalysisPromptItem, type VisualAnalysis } from "./reverseRecords";
import { NO_TRANSCRIPT, runFullReverse, runFramesOnly, runImageReverse, runRewriteOnly, runTranscriptOnly } from "./reverseFlows";
import { scripted, testPlayer, type Script } from "./testFlow";

const video = { ...image("clip"), kind: "video", name: "clip.mp4", path: "/v/clip.mp4" };

// A reverse node fed by a media node holding the video.
function board(): CanvasProject {
  return project(
    [
      node("m0", "media", "video", { references: [video] }),
      node("r", "reverse", "video", { title: "视频反推", width: 470, reverse: { frames: [], status: "idle" } }),
    ],
    [link("m0", "r")],
  );
}

const byId = (current: CanvasProject, id: string | undefined) => current.nodes.find((entry) => entry.id === id)!;
const reverseOf = (current: CanvasProject) => reverseStateOf(byId(current, "r"));

async function fullRun(script: Script = {}, duration = 10) {
  const run = scripted(board(), script);
  await runFullReverse(run.context, "r", testPlayer(duration));
  return run;
}

describe("full reverse run", () => {
  it("captures the planned frames, transcribes, analyses every frame and rewrites into the companions", async () => {
    const run = await fullRun({ transcript: " 台词一 " });
    const current = run.board();
    const state = reverseOf(current);
    expect(state.status).toBe("completed");
    expect(stepsOf(state)).toEqual({ frames: "completed", transcript: "completed", visual: "completed", rewrite: "completed" });
    expect(state.frames).toHaveLength(8);
    expect(state.frames[1]).toMatchObject({ source: "automatic", timestamp: (9.92 * 1) / 7 });
    expect(run.calls.filter((call) => call.command === "saveFrame").map((call) => (call.request as { name: string }).name).slice(0, 3)).toEqual([
      "视频反推-0s",
      "视频反推-1.4s",
      "视频反推-2.8s",
    ]);
    expect(byId(current, state.referenceNodeId).references!.map((reference) => reference.id)).toEqual(state.frames.map((frame) => frame.id));

    const items = byId(current, state.visualPromptNodeId).promptItems as AnalysisPromptItem[];
    expect(items).toHaveLength(8);
    expect(items[1]).toMatchObject({ title: "画面 2 · 1.42s", status: "completed", sourceReferenceId: "frame-2", content: `prompt of ${state.frames[1]!.path}` });
    expect(byId(current, state.visualPromptNodeId).visualAnalysis).toMatchObject({ total: 8, completed: 8, status: "completed" });
    const analyses = run.calls.filter((call) => call.command === "analyzeFrame").map((call) => call.request as { frameIndex: number; total: number; visualModel: string });
    expect(analyses.map((request) => request.frameIndex)).toEqual([0, 1, 2, 3, 4, 5, 6, 7]);
    expect(analyses.every((request) => request.total === 8 && request.visualModel === "visual-model")).toBe(true);

    expect(byId(current, state.transcriptPromptNodeId).prompt).toBe("台词一");
    expect(run.calls.find((call) => call.command === "transcribe")!.request).toEqual({ videoPath: "/v/clip.mp4", speechModel: "speech-model", modelRecordId: "speech" });
    expect(run.calls.find((call) => call.command === "rewrite")!.request).toEqual({
      transcript: " 台词一 ",
      visualPrompts: state.frames.map((frame) => `prompt of ${frame.path}`),
      rewriteModel: "rewrite-model",
      promptTemplate: "重写模板",
      modelRecordId: "rewrite",
    });
    expect(byId(current, state.rewritePromptNodeId).prompt).toBe("完整脚本");
    expect(state.analysis).toBe(state.frames.map((frame) => `prompt of ${frame.path}`).join("\n\n"));
    expect(run.notices.at(-1)).toEqual({ tone: "success", title: "视频反推 Agent 已完成", message: "已并行分析 8 张关键帧，并将画面提示词与台词统一重写成脚本。" });
  });

  it("stops before the rewrite when a frame fails; a retry and the rewrite alone then finish the script", async () => {
    let failing = true;
    const run = await fullRun({ prompt: (path) => (failing && path.includes("/4-") ? new Error("视觉服务超时") : `p:${path}`) });
    const state = reverseOf(run.board());
    expect(state.status).toBe("failed");
    expect(state.error).toBe("1 张关键帧分析失败：视觉服务超时");
    expect(stepsOf(state)).toMatchObject({ visual: "failed", rewrite: "pending" });
    expect(run.calls.some((call) => call.command === "rewrite")).toBe(false);
    const prompts = byId(run.board(), state.visualPromptNodeId);
    const items = prompts.promptItems as AnalysisPromptItem[];
    expect(items.map((item) => item.status)).toEqual(["completed", "completed", "completed", "failed", "completed", "completed", "completed", "completed"]);
    expect(items[3]).toMatchObject({ content: "", error: "视觉服务超时" });
    expect(prompts.visualAnalysis).toMatchObject({ completed: 7, total: 8, status: "failed", error: "1 张画面分析失败，可在下方单独重试。" });
    expect(run.notices.at(-1)).toMatchObject({ tone: "error", title: "视频反推 Agent 失败" });

    const refused = scripted(run.board());
    await runRewriteOnly(refused.context, "r");
    expect(refused.notices).toEqual([{ tone: "info", title: "还有画面反推失败", message: "请先在「画面提示词」节点中单独重试剩余 1 张画面，再运行统一重写。" }]);

    failing = false;
    const retried = await retryAnalysisItem(run.context, state.visualPromptNodeId!, items[3]!.id);
    expect(retried).toEqual({ ok: true, remaining: 0, kind: "frame" });
    const analysed = run.calls.filter((call) => call.command === "analyzeFrame").at(-1)!.request as { frameIndex: number; total: number; frame: { timestamp: number } };
    expect(analysed).toMatchObject({ frameIndex: 3, total: 8, frame: { timestamp: items[3]!.timestamp } });
    expect((byId(run.board(), state.visualPromptNodeId).visualAnalysis as VisualAnalysis).status).toBe("completed");
    expect(reverseOf(run.board()).analysis!.split("\n\n")).toHaveLength(8);

    await runRewriteOnly(run.context, "r");
    const done = reverseOf(run.board());
    expect(stepsOf(done).rewrite).toBe("completed");
    expect(byId(run.board(), done.rewritePromptNodeId).prompt).toBe("完整脚本");
    expect((run.calls.at(-1)!.request as { transcript: string }).transcript).toBe("你好");
  });

  it("shows the placeholder for an empty transcript, still rewrites, and a later rewrite alone sends the placeholder", async () => {
    const run = await fullRun({ transcript: "  " });
    const state = reverseOf(run.board());
    expect(byId(run.board(), state.transcriptPromptNodeId).prompt).toBe(NO_TRANSCRIPT);
    expect((run.calls.find((call) => call.command === "rewrite")!.request as { transcript: string }).transcript).toBe("  ");
    expect(state.status).toBe("completed");
    await runRewriteOnly(run.context, "r");
    expect((run.calls.at(-1)!.request as { transcript: string }).transcript).toBe(NO_TRANSCRIPT);
  });

  it("joins the failures of both lines", async () => {
    const run = scripted(board(), { transcript: new Error("转写失败") });
    await runFullReverse(run.context, "r", testPlayer(3, keyFramePlan(3)));
    expect(reverseOf(run.board())).toMatchObject({ status: "failed", error: "转写失败；没有成功截取到关键帧。" });
    expect(stepsOf(reverseOf(run.board()))).toMatchObject({ frames: "failed", transcript: "failed" });
  });

  it("writes nothing after it was stopped", async () => {
    const run = scripted(board());
    const promise = runFullReverse(run.context, "r", testPlayer(10));
    run.stop();
    await promise;
    const state = reverseOf(run.board());
    expect(state.frames).toHaveLength(0);
    expect(byId(run.board(), state.transcriptPromptNodeId).prompt).toBe("");
    expect(run.notices.map((notice) => notice.title)).toEqual(["视频反推 Agent 已启动"]);
  });

  it.each([
    { name: "no frame template", script: { templates: { visual: " " } }, title: "视频反推模板未配置" },
    { name: "no rewrite template", script: { templates: { rewrite: "" } }, title: "视频反推模板未配置" },
    { name: "an empty pool", script: { pools: { "text.reverse.video.speech": null } }, title: "视频反推模型池不完整" },
    {
      name: "a service without key",
      script: { pools: { "text.reverse.video.rewrite": { recordId: "w", modelId: "m", hasKey: false } } },
      title: "服务密钥未配置",
    },
  ])("refuses to start with $name", async ({ script, title }) => {
    const run = await fullRun(script as Script);
    expect(run.notices.map((notice) => notice.title)).toEqual([title]);
    expect(run.calls).toEqual([]);
    expect(run.board().nodes).toHaveLength(2);
  });

  it("refuses without a video or before the preview knows its duration", async () => {
    const alone = scripted(project([node("r", "reverse", "video", { reverse: { frames: [], status: "idle" } })]));
    await runFullReverse(alone.context, "r", testPlayer(10));
    expect(alone.notices[0]!.title).toBe("请先接入视频");
    const loading = scripted(board());
    await runFullReverse(loading.context, "r", testPlayer(Number.NaN));
    expect(loading.notices[0]!.title).toBe("视频尚未加载");
  });
});

describe("single steps", () => {
  it("frames alone fill the key-frame node and reset the later steps", async () => {
    const done = await fullRun();
    let released = false;
    await runFramesOnly(done.context, "r", async () => ({ player: testPlayer(3), release: () => (released = true) }));
    const state = reverseOf(done.board());
    expect(released).toBe(true);
    expect(state.frames).toHaveLength(5);
    expect(stepsOf(state)).toEqual({ frames: "completed", transcript: "completed", visual: "pending", rewrite: "pending" });
    expect(state.script).toBe("");
    expect(byId(done.board(), state.visualPromptNodeId).promptItems).toEqual([]);
    expect(done.notices.at(-1)!.message).toBe("已截取 5 张关键帧并输出到「关键帧素材」节点，可继续手动画面反推。");
  });

  it("frames alone report a player that cannot load", async () => {
    const run = scripted(board());
    await runFramesOnly(run.context, "r", async () => {
      throw "视频加载超时，请检查素材文件是否仍然存在。";
    });
    expect(reverseOf(run.board())).toMatchObject({ error: "视频加载超时，请检查素材文件是否仍然存在。", steps: { frames: "failed" } });
  });

  it("transcription alone records an empty result as no dialogue", async () => {
    const run = scripted(board(), { transcript: "" });
    await runTranscriptOnly(run.context, "r");
    const state = reverseOf(run.board());
    expect(byId(run.board(), state.transcriptPromptNodeId).prompt).toBe(NO_TRANSCRIPT);
    expect(run.notices.at(-1)).toEqual({ tone: "success", title: "台词识别完成", message: "没有识别到清晰台词，已记录无台词结果。" });
  });

  it("the rewrite alone needs frame prompts and a transcript", async () => {
    const run = scripted(board());
    await runRewriteOnly(run.context, "r");
    expect(run.notices.at(-1)!.title).toBe("缺少画面反推结果");
    const state = reverseOf(run.board());
    run.context.update((current) => ({
      ...current,
      nodes: current.nodes.map((entry) => (entry.id === state.visualPromptNodeId ? { ...entry, prompt: "手写画面" } : entry)),
    }));
    await runRewriteOnly(run.context, "r");
    expect(run.notices.at(-1)!.title).toBe("缺少台词识别结果");
    expect(run.calls).toEqual([]);
  });
});

describe("image reverse on an image node", () => {
  it("analyses the middle picture into a new linked prompt node", async () => {
    const pictures = [image("a"), image("b"), image("c")];
    const run = scripted(project([node("img", "media", "video", { references: pictures, position: { x: 10, y: 20 }, width: 400 })]));
    await runImageReverse(run.context, "img");
    const created = run.board().nodes.find((entry) => entry.kind === "prompt")!;
    expect(created).toMatchObject({ position: { x: 510, y: 20 }, reverseAnalysisKind: "image", reverseAnalysisModelRecordId: "image", collapsed: true });
    expect(run.board().links).toEqual([expect.objectContaining({ sourceId: "img", targetId: created.id, mode: "wire" })]);
    expect(run.calls).toEqual([
      { command: "analyzeImage", request: { frame: { path: "/m/b.png", timestamp: 1 }, frameIndex: 0, visualModel: "image-model", promptTemplate: "图像模板", modelRecordId: "image" } },
    ]);
    expect(created.promptItems).toEqual([expect.objectContaining({ title: "图像 1", content: "prompt of /m/b.png", status: "completed" })]);
    expect(run.notices.at(-1)).toEqual({ tone: "success", title: "图像反推完成", message: "已将“b.png”的结果保存到新的提示词节点。" });
  });

  it("refuses an image node without pictures", async () => {
    const run = scripted(project([node("img", "media", "video", { references: [] })]));
    await runImageReverse(run.context, "img");
    expect(run.notices).toEqual([{ tone: "info", title: "缺少图像素材", message: "请先向图像节点添加图片，再进行图像反推。" }]);
  });
});
