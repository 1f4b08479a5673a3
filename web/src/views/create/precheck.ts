// What still stands between the draft and a submission: one reason at a time, the first that applies, shown
// under the prompt and as the notice of a generate press. Wan 3.0 models bring rules of their own, which the
// submission runs again together with the playing time of their video and audio references.

import type { GenerationDraft, MediaKind, MediaReference } from "../../bridge/workRecords";
import { trimText } from "../../lib/text";
import { duplicateAlias, kindCounts } from "./references";
import type { ModelFamily } from "./videoModels";

export const PRECHECK_TITLE = "还差一步";
export const PROMPT_LIMIT = 20_480;
export const WAN_PROMPT_LIMIT = 20_000;
const MAX_SEED = 2_147_483_647;
const MIB = 1_048_576;

export const promptLimit = (family: ModelFamily) => (family === "wan" ? WAN_PROMPT_LIMIT : PROMPT_LIMIT);
export const codePointLength = (text: string) => Array.from(text).length;

// The counter under the prompt: 1,234 / 20,480.
export function promptCounter(prompt: string, family: ModelFamily): string {
  return `${codePointLength(prompt)}/${promptLimit(family).toLocaleString("en-US")}`;
}

const KIND_WORDS: Record<MediaKind, string> = { image: "图片", video: "视频", audio: "音频" };
const WAN_KIND_LIMITS: Record<MediaKind, { count: number; megabytes: number }> = {
  image: { count: 10, megabytes: 20 },
  video: { count: 5, megabytes: 100 },
  audio: { count: 5, megabytes: 15 },
};
const KINDS: readonly MediaKind[] = ["image", "video", "audio"];

function isWanSeconds(seconds: string): boolean {
  if (seconds === "-1") return true;
  if (!/^\d+$/.test(seconds)) return false;
  const value = Number(seconds);
  return value >= 2 && value <= 30;
}

// Only a public web address will do: a link the provider could not fetch, or one carrying a login, is refused.
function linkProblem(link: string): string | null {
  let url: URL;
  try {
    url = new URL(link);
  } catch {
    return "参考链接须为有效的公开 HTTP(S) 地址";
  }
  if ((url.protocol !== "http:" && url.protocol !== "https:") || url.username || url.password) {
    return "参考链接须为公开 HTTP(S) 地址";
  }
  if (!url.hostname) return "参考链接须为有效的公开 HTTP(S) 地址";
  return null;
}

export function wanDraftProblem(draft: GenerationDraft): string | null {
  const { prompt, parameters, references } = draft;
  if (!trimText(prompt)) return "Wan 3.0 需要填写视频描述";
  if (codePointLength(prompt) > WAN_PROMPT_LIMIT) return "Wan 3.0 提示词最多 20,000 字符";
  if (!isWanSeconds(parameters.seconds)) return "Wan 3.0 时长须为 2–30 秒或自动";
  if (!Number.isInteger(parameters.seed) || parameters.seed < -1 || parameters.seed > MAX_SEED) {
    return "种子须为 -1（随机）或 0–2147483647 的整数";
  }
  const links = [parameters.wanFileUrl, parameters.wanLinkUrl].map((link) => trimText(link ?? "")).filter(Boolean);
  if (links.length === 2) return "文档参考和网页参考不能同时使用";
  for (const link of links) {
    const problem = linkProblem(link);
    if (problem) return problem;
  }
  const counts = kindCounts(references);
  if (KINDS.some((kind) => counts[kind] > WAN_KIND_LIMITS[kind].count)) return "Wan 3.0 最多支持 10 张图片、5 个视频、5 个音频";
  for (const reference of references) {
    const limit = WAN_KIND_LIMITS[reference.kind as MediaKind];
    if (limit && reference.size > limit.megabytes * MIB) {
      return `Wan 3.0 ${KIND_WORDS[reference.kind as MediaKind]}单文件不能超过 ${limit.megabytes} MB`;
    }
  }
  return null;
}

export interface PrecheckInput {
  draft: GenerationDraft;
  poolEmpty: boolean;
  model: { serviceName: string | null; keyConfigured: boolean } | null;
  family: ModelFamily;
  // A reference of the draft is being processed in the background.
  processing: boolean;
}

export function precheckReason({ draft, poolEmpty, model, family, processing }: PrecheckInput): string | null {
  const { prompt, references, parameters } = draft;
  const { mode } = parameters;
  if (poolEmpty) return "请先在设置中配置“视频生成”模型池";
  if (!model) return "请从“视频生成”模型池选择一个模型";
  if (!model.keyConfigured) return `请先为“${model.serviceName || "当前视频服务"}”配置 API Key`;
  if (family === "wan") {
    const problem = wanDraftProblem(draft);
    if (problem) return problem;
  }
  if (mode !== "i2v" && !trimText(prompt)) return "请输入视频描述";
  const counts = kindCounts(references);
  if (mode === "i2v") {
    if (counts.image === 0) return "请添加至少一张首帧图片";
    if (references.some((reference) => reference.kind !== "image")) {
      return "图生视频模式只支持图片参考素材，请切换到多模态模式使用视频或音频";
    }
  }
  if (mode === "multi" && family !== "wan" && references.length === 0) return "请添加至少一个参考素材";
  if (family === "veo") {
    if (references.some((reference) => reference.kind !== "image")) return "Gemini Veo 当前只支持图片参考素材";
    if (mode === "i2v" && counts.image > 2) return "Gemini Veo 首尾帧最多支持两张图片";
    if (mode === "multi" && references.length > 3) return "Gemini Veo 多参考图最多支持三张图片";
  }
  if (mode === "multi") {
    const duplicate = duplicateAlias(references);
    if (duplicate !== null) return `素材称呼“${duplicate}”重复，请设置不同称呼`;
  }
  if (processing) return "请等待正在处理的参考素材完成";
  return null;
}

// ---- Wan 3.0 playing times ----

export const WAN_DURATION_TIMEOUT_MS = 15_000;

export type PlayingTime = { kind: "seconds"; seconds: number } | { kind: "timeout" } | { kind: "unreadable" };

export interface TimedReference {
  reference: MediaReference;
  time: PlayingTime;
}

// Each video and audio reference plays 1 to 15 seconds, and each kind at most 15 seconds in all.
export function wanDurationProblem(timed: readonly TimedReference[]): string | null {
  const sums: Record<string, number> = { video: 0, audio: 0 };
  for (const { reference, time } of timed) {
    if (time.kind === "timeout") return `无法读取“${reference.name}”的时长，请更换为兼容素材`;
    if (time.kind === "unreadable") return `无法读取“${reference.name}”的时长，请更换素材`;
    if (!Number.isFinite(time.seconds) || time.seconds < 1 || time.seconds > 15) return `Wan 3.0 参考素材“${reference.name}”须为 1–15 秒`;
    sums[reference.kind] = (sums[reference.kind] ?? 0) + time.seconds;
  }
  for (const kind of ["video", "audio"] as const) {
    if (sums[kind] > 15) return `Wan 3.0 参考${KIND_WORDS[kind]}总时长不能超过 15 秒`;
  }
  return null;
}

export const timedKinds = (references: readonly MediaReference[]) =>
  references.filter((reference) => reference.kind === "video" || reference.kind === "audio");
