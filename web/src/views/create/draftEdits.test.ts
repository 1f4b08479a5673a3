import { describe, expect, it } from "vitest";
import { normalizeSettings } from "../../state/settings/normalize";
import { MODE_SWITCH_REFUSAL, isPromptDocument, optimizeControl, switchedMode, withDocumentText, withParameters } from "./draftEdits";
import type { PoolEntry } from "./parameters";
import { draftWith, mediaReference } from "./testing";

const pool: PoolEntry[] = [{ recordId: "wan", modelId: "wan-3.0-r2v", serviceId: "s", name: "Wan", protocol: "seedance-video" }];

describe("draft edits", () => {
  it("gives references their roles again when a model forces another mode", () => {
    const draft = draftWith({ references: [mediaReference("a", "image", { role: "first_frame" }), mediaReference("b", "image", { role: "last_frame" })] }, { mode: "i2v" });
    const next = withParameters(draft, { model: "wan-3.0-r2v" }, pool);
    expect(next.parameters.mode).toBe("multi");
    expect(next.references.map((r) => r.role)).toEqual(["reference", "reference"]);
  });

  it("empties the references on a mode switch, unless one of them is being processed", () => {
    const draft = draftWith({ references: [mediaReference("a")] }, { mode: "multi", model: "seedance-2.0-fast-multi" });
    expect(switchedMode(draft, "i2v", [], ["a"])).toEqual(MODE_SWITCH_REFUSAL);
    const switched = switchedMode(draft, "i2v", [], ["other"]);
    expect(switched).toMatchObject({ references: [], parameters: { mode: "i2v", model: "seedance-2.0-fast-i2v" } });
  });

  it("appends document text after a blank line within the prompt's limit", () => {
    const documents = { text: "第二段", fileNames: ["a.docx", "b.pdf"], truncated: false };
    expect(withDocumentText("第一段", documents, 100)).toEqual({
      prompt: "第一段\n\n第二段",
      notice: { title: "提示词文档已导入", message: "已读取 a.docx、b.pdf。" },
    });
    expect(withDocumentText("", documents, 2)).toEqual({
      prompt: "第二",
      notice: { title: "提示词文档已导入", message: "已读取 a.docx、b.pdf，超出长度的内容已截断。" },
    });
    expect(["a.TXT", "b.xlsb", ".pdf", "c.png"].map(isPromptDocument)).toEqual([true, true, false, false]);
  });

  it("explains why optimisation is not offered", () => {
    const settings = normalizeSettings({});
    expect(optimizeControl({ ...settings, promptOptimizationTemplates: [] }, null)).toMatchObject({ disabled: true, title: "请先在设置中新增模板，或等待管理员分配" });
    expect(optimizeControl(settings, "电影感")).toMatchObject({ disabled: true, label: "正在优化 · 电影感", running: true });
  });
});
