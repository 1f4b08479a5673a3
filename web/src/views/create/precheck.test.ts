import { describe, expect, it } from "vitest";
import type { GenerationDraft } from "../../bridge/workRecords";
import { precheckReason, promptCounter, wanDraftProblem, wanDurationProblem, type PrecheckInput } from "./precheck";
import { draftWith, mediaReference } from "./testing";

const ready = { serviceName: "服务 A", keyConfigured: true };
const input = (draft: GenerationDraft, fields: Partial<PrecheckInput> = {}): PrecheckInput => ({
  draft,
  poolEmpty: false,
  model: ready,
  family: "seedance",
  processing: false,
  ...fields,
});
const MB = 1_048_576;

describe("pre-check", () => {
  const multi = (fields: Partial<GenerationDraft> = {}) => draftWith({ prompt: "海边", references: [mediaReference("a")], ...fields }, { mode: "multi" });

  // Each row breaks the rule it names and everything after it, so the table also pins down the order.
  it.each<[string, PrecheckInput, string | null]>([
    ["empty pool", input(draftWith(), { poolEmpty: true, model: null }), "请先在设置中配置“视频生成”模型池"],
    ["no model", input(draftWith(), { model: null }), "请从“视频生成”模型池选择一个模型"],
    ["no key", input(draftWith(), { model: { serviceName: "服务 A", keyConfigured: false } }), "请先为“服务 A”配置 API Key"],
    ["no key, unnamed service", input(draftWith(), { model: { serviceName: null, keyConfigured: false } }), "请先为“当前视频服务”配置 API Key"],
    ["Wan blank prompt", input(draftWith({}, { mode: "multi" }), { family: "wan" }), "Wan 3.0 需要填写视频描述"],
    ["blank prompt", input(draftWith({ prompt: "  " }), { processing: true }), "请输入视频描述"],
    ["i2v without image", input(draftWith({}, { mode: "i2v" })), "请添加至少一张首帧图片"],
    ["i2v with a video", input(draftWith({ references: [mediaReference("a"), mediaReference("v", "video")] }, { mode: "i2v" })), "图生视频模式只支持图片参考素材，请切换到多模态模式使用视频或音频"],
    ["multi without references", input(multi({ references: [] })), "请添加至少一个参考素材"],
    ["Wan multi without references passes", input(multi({ references: [] }), { family: "wan" }), null],
    ["Veo with audio", input(multi({ references: [mediaReference("s", "audio")] }), { family: "veo" }), "Gemini Veo 当前只支持图片参考素材"],
    ["Veo i2v with three images", input(draftWith({ references: ["a", "b", "c"].map((id) => mediaReference(id)) }, { mode: "i2v" }), { family: "veo" }), "Gemini Veo 首尾帧最多支持两张图片"],
    ["Veo multi with four images", input(multi({ references: ["a", "b", "c", "d"].map((id) => mediaReference(id)) }), { family: "veo" }), "Gemini Veo 多参考图最多支持三张图片"],
    ["duplicate alias", input(multi({ references: [mediaReference("a", "image", { alias: "猫" }), mediaReference("b", "image", { alias: "猫 " })] }), { processing: true }), "素材称呼“猫”重复，请设置不同称呼"],
    ["processing reference", input(multi(), { processing: true }), "请等待正在处理的参考素材完成"],
    ["ready", input(multi()), null],
    ["i2v needs no prompt", input(draftWith({ references: [mediaReference("a")] }, { mode: "i2v" })), null],
  ])("%s", (_name, given, expected) => expect(precheckReason(given)).toBe(expected));
});

describe("Wan 3.0 rules on the page", () => {
  const wan = (fields: Partial<GenerationDraft> = {}, parameters: Partial<GenerationDraft["parameters"]> = {}) =>
    draftWith({ prompt: "雨夜", ...fields }, { mode: "multi", model: "wan-3.0-r2v", ...parameters });

  it.each<[string, GenerationDraft, string | null]>([
    ["too long", wan({ prompt: "字".repeat(20_001) }), "Wan 3.0 提示词最多 20,000 字符"],
    ["20,000 characters pass", wan({ prompt: "字".repeat(20_000) }), null],
    ["one second", wan({}, { seconds: "1" }), "Wan 3.0 时长须为 2–30 秒或自动"],
    ["automatic", wan({}, { seconds: "-1" }), null],
    ["seed too large", wan({}, { seed: 2_147_483_648 }), "种子须为 -1（随机）或 0–2147483647 的整数"],
    ["seed -2", wan({}, { seed: -2 }), "种子须为 -1（随机）或 0–2147483647 的整数"],
    ["both links", wan({}, { wanFileUrl: "ftp://a", wanLinkUrl: "https://b.example" }), "文档参考和网页参考不能同时使用"],
    ["ftp link", wan({}, { wanFileUrl: "ftp://files.example/a.pdf" }), "参考链接须为公开 HTTP(S) 地址"],
    ["link with login", wan({}, { wanLinkUrl: "https://me:pw@site.example/" }), "参考链接须为公开 HTTP(S) 地址"],
    ["no URL", wan({}, { wanLinkUrl: "site example" }), "参考链接须为有效的公开 HTTP(S) 地址"],
    ["public link", wan({}, { wanLinkUrl: " https://site.example/page " }), null],
    ["eleven images", wan({ references: Array.from({ length: 11 }, (_, i) => mediaReference(`i${i}`)) }), "Wan 3.0 最多支持 10 张图片、5 个视频、5 个音频"],
    ["21 MB image", wan({ references: [mediaReference("big", "image", { size: 21 * MB })] }), "Wan 3.0 图片单文件不能超过 20 MB"],
    ["16 MB audio", wan({ references: [mediaReference("big", "audio", { size: 16 * MB })] }), "Wan 3.0 音频单文件不能超过 15 MB"],
    ["100 MB video passes", wan({ references: [mediaReference("v", "video", { size: 100 * MB })] }), null],
  ])("%s", (_name, draft, expected) => expect(wanDraftProblem(draft)).toBe(expected));

  it("checks the playing time of each video and audio reference and each kind's sum", () => {
    const clip = (id: string, kind: string) => mediaReference(id, kind, { name: id });
    const seconds = (value: number) => ({ kind: "seconds" as const, seconds: value });
    expect(wanDurationProblem([{ reference: clip("慢", "video"), time: { kind: "timeout" } }])).toBe("无法读取“慢”的时长，请更换为兼容素材");
    expect(wanDurationProblem([{ reference: clip("坏", "audio"), time: { kind: "unreadable" } }])).toBe("无法读取“坏”的时长，请更换素材");
    expect(wanDurationProblem([{ reference: clip("短", "video"), time: seconds(0.5) }])).toBe("Wan 3.0 参考素材“短”须为 1–15 秒");
    expect(wanDurationProblem([{ reference: clip("流", "video"), time: seconds(Infinity) }])).toBe("Wan 3.0 参考素材“流”须为 1–15 秒");
    expect(
      wanDurationProblem([
        { reference: clip("a", "video"), time: seconds(8) },
        { reference: clip("b", "audio"), time: seconds(15) },
        { reference: clip("c", "video"), time: seconds(8) },
      ]),
    ).toBe("Wan 3.0 参考视频总时长不能超过 15 秒");
    expect(wanDurationProblem([{ reference: clip("a", "audio"), time: seconds(7.5) }, { reference: clip("b", "audio"), time: seconds(7.5) }])).toBeNull();
  });

  it("counts the prompt in characters against the family's limit", () => {
    expect(promptCounter("海边🌊", "seedance")).toBe("3/20,480");
    expect(promptCounter("", "wan")).toBe("0/20,000");
  });
});
