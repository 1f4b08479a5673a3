import { describe, expect, it } from "vitest";
import { link, node, project } from "../../board/testBoard";
import { optimizationSourceText, planOptimization, undoPrompt, undoTitle, withOptimizedPrompt, type BoardTemplates } from "./promptOptimize";

describe("the text a prompt node sends to optimisation", () => {
  const items = [
    { id: "i1", title: "镜头一", content: " A " },
    { id: "i2", title: "", content: "B" },
    { id: "i3", title: "空", content: "  " },
  ];

  it.each([
    ["own prompt only", project([node("p", "prompt", "video", { prompt: "  海边  " })]), "海边"],
    [
      "items when the prompt is blank",
      project([node("p", "prompt", "video", { prompt: " ", promptItems: items })]),
      "【镜头一】\nA\n\n【提示词 2】\nB",
    ],
    [
      "only upstream, repeats once",
      project(
        [node("p", "prompt", "video", { prompt: "" }), node("u1", "prompt", "video", { prompt: "城市夜景" }), node("u2", "prompt", "video", { prompt: "城市夜景 " })],
        [link("u1", "p"), link("u2", "p")],
      ),
      "城市夜景",
    ],
    [
      "upstream and own",
      project(
        [node("p", "prompt", "video", { prompt: "更暗一点" }), node("u1", "prompt", "video", { prompt: "城市" }), node("u2", "prompt", "video", { prompt: "雨夜" })],
        [link("u1", "p"), link("u2", "p")],
      ),
      "上游提示词版本：\n城市\n\n雨夜\n\n当前节点的补充要求：\n更暗一点",
    ],
    [
      "an empty upstream node passes on what feeds it, a loop back is not read twice",
      project(
        [node("p", "prompt", "video", { prompt: "补充" }), node("u", "prompt", "video", { prompt: "" }), node("w", "prompt", "video", { prompt: "远方" })],
        [link("u", "p"), link("w", "u"), link("p", "w")],
      ),
      "上游提示词版本：\n远方\n\n当前节点的补充要求：\n补充",
    ],
    [
      "media upstream is no text",
      project([node("p", "prompt", "video", { prompt: "" }), node("m", "media", "video")], [link("m", "p")]),
      "",
    ],
  ])("%s", (_name, board, expected) => {
    expect(optimizationSourceText(board, board.nodes[0]!)).toBe(expected);
  });
});

describe("starting an optimisation", () => {
  const template = { id: "t1", name: "电影感", content: "润色", builtin: true, managedCode: null, managedRevision: null, userModified: false };
  const boards = (kind: "image" | "video"): BoardTemplates => ({
    templates: [template],
    defaultId: "t1",
    feature: kind === "image" ? "text.optimize.image" : "text.optimize.video",
    kind,
  });
  const record = { recordId: "r1", modelId: "gpt", hasKey: true };

  it.each([
    ["video", "", "t1", record, "先写一点提示词", "填写视频创意，或从上游文本节点连线后即可智能优化。"],
    ["image", "", "t1", record, "先写一点文本", "填写图像描述，或从上游文本节点连线后即可智能优化。"],
    ["video", "猫", "gone", record, "找不到优化模板", "请前往设置检查提示词优化模板。"],
    ["image", "猫", "t1", null, "图像提示词优化模型池为空", "请先在设置的对应模型池中添加模型。"],
    ["video", "猫", "t1", null, "视频提示词优化模型池为空", "请先在设置的对应模型池中添加模型。"],
    ["image", "猫", "t1", { ...record, hasKey: false }, "服务密钥未配置", "请先为当前图像提示词优化模型绑定的服务保存 API Key。"],
  ] as const)("%s board, prompt %j, template %s: %s", (kind, prompt, templateId, choice, title, message) => {
    const board = project([node("p", "prompt", kind, { prompt })]);
    expect(planOptimization(board, board.nodes[0]!, boards(kind), templateId, { record: choice })).toEqual({ ok: false, notice: { title, message } });
  });

  it("starts with the text, the template and the record", () => {
    const board = project([node("p", "prompt", "video", { prompt: " 猫 " })]);
    expect(planOptimization(board, board.nodes[0]!, boards("video"), "t1", { record })).toEqual({ ok: true, text: "猫", template, recordId: "r1", modelId: "gpt" });
  });
});

describe("writing the answer and undoing it", () => {
  const before = node("p", "prompt", "video", { prompt: "原文", promptItems: [{ id: "i1", title: "", content: "拆分项" }] });

  it("writes the answer with an undo copy, and undo restores the node", () => {
    const optimized = withOptimizedPrompt(before, "原文", "优化后的提示词", "r2");
    expect(optimized).toMatchObject({ prompt: "优化后的提示词", promptItems: [], promptOptimizationModelRecordId: "r2" });
    expect(undoTitle(optimized)).toBe("回退到本次智能优化前");
    const undone = undoPrompt(optimized)!;
    expect(undone.node).toEqual({ ...before, promptOptimizationModelRecordId: "r2" });
    expect(undone.notice).toEqual({ title: "已回退提示词", message: "已恢复到本次智能优化之前的内容，可以继续修改或重新优化。" });
    expect(undoPrompt(undone.node)).toBeNull();
    expect(undoTitle(undone.node)).toBe("暂无可回退的记录");
  });

  it("keeps a prompt the user changed while the answer was on its way", () => {
    const edited = { ...before, prompt: "用户改过" };
    expect(withOptimizedPrompt(edited, "原文", "优化后", "r2")).toBe(edited);
  });

  it("an undo copy of a split names the split", () => {
    const split = { ...before, promptUndo: { prompt: "整段", promptItems: [], action: "split" } };
    expect(undoTitle(split)).toBe("回退到拆分前");
    expect(undoPrompt(split)!.notice.message).toBe("已恢复拆分前的提示词内容。");
  });
});
