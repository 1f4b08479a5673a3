import { describe, expect, it } from "vitest";
import type { UploadProgress } from "../../bridge/workRecords";
import { generateButtonText, sizeText, uploadStatusCard } from "./progressText";

const payload = (stage: string, fields: Partial<UploadProgress> = {}): UploadProgress => ({
  stage,
  fileName: "海边.png",
  index: 2,
  total: 3,
  originalSize: 3_500_000,
  uploadSize: 800_000,
  optimized: false,
  ...fields,
});

describe("submission progress", () => {
  it.each<[string, boolean, UploadProgress | null, string, [string, string] | null]>([
    ["idle", false, payload("uploading"), "开始生成", null],
    ["no references yet", true, null, "正在创建任务…", null],
    ["without references", true, payload("submitting", { fileName: "", index: 0, total: 0, originalSize: 0, uploadSize: 0 }), "正在创建任务…", null],
    ["preparing", true, payload("preparing"), "正在处理素材 2/3", ["海边.png", "正在分析尺寸与细节保护规则…"]],
    ["optimised upload", true, payload("uploading", { optimized: true }), "正在上传素材 2/3", ["海边.png", "3.3 MB → 781 KB · 原图未修改 · 可切换页面"]],
    ["original upload", true, payload("retrying", { uploadSize: 100 }), "正在重试上传 2/3", ["海边.png", "1 KB · 按原图上传 · 可切换页面"]],
    ["submitting", true, payload("submitting", { fileName: "", index: 3 }), "正在创建任务…", ["素材上传完成", "正在创建生成任务 · 可切换页面"]],
  ])("%s", (_name, active, progress, button, card) => {
    expect(generateButtonText(active, progress)).toBe(button);
    const shown = uploadStatusCard(active, progress);
    expect(shown && [shown.title, shown.detail]).toEqual(card);
  });

  it.each([[0, "1 KB"], [1536, "2 KB"], [1_048_575, "1024 KB"], [1_048_576, "1.0 MB"], [15_938_355, "15.2 MB"]])("writes %d bytes as %s", (bytes, text) =>
    expect(sizeText(bytes)).toBe(text),
  );
});
