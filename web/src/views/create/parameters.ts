// The draft's parameters as the create page keeps them: the options each model family offers, and the one
// function every parameter change goes through so that model, tier, region, mode and the family's limits
// always agree.

import type { GenerationParameters } from "../../bridge/workRecords";
import { trimText } from "../../lib/text";
import { inferModelProtocol } from "../../state/settings/protocols";
import {
  buildSeedanceId,
  isStandardSeedance,
  isVizuvoSeedance25,
  isVizuvoSeedanceOfficial,
  isVizuvoVeo,
  modelFamily,
  parseSeedanceId,
  rebuildModelId,
  type ModelFamily,
} from "./videoModels";
import { DEFAULT_VIDEO_MODEL } from "../../state/settings/features";

// One model of the "video.generate" pool as the page offers it.
export interface PoolEntry {
  recordId: string;
  modelId: string;
  serviceId: string;
  name: string;
  protocol: string;
}

export interface Option {
  value: string;
  label: string;
  recommended?: boolean;
}

const option = (value: string, label = value, recommended = false): Option =>
  recommended ? { value, label, recommended } : { value, label };
const range = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => String(from + i));
const plain = (values: readonly string[]) => values.map((value) => option(value));

export const MODE_OPTIONS: readonly { id: string; label: string; hint: string }[] = [
  { id: "multi", label: "多模态", hint: "混合图片、视频与音频参考" },
  { id: "t2v", label: "文生视频", hint: "输入提示词生成完整视频画面" },
  { id: "i2v", label: "首尾帧", hint: "使用首帧与可选尾帧控制画面" },
];
export const WAN_MODE_LABEL = "Wan 3.0 参考生成";

export const TIER_OPTIONS: readonly Option[] = [option("standard", "高质量"), option("fast", "快速"), option("mini", "经济")];
export const REGION_OPTIONS: readonly Option[] = [option("domestic", "国内"), option("global", "国际")];

const WAN_RATIOS = ["adaptive", "16:9", "4:3", "1:1", "3:4", "9:16"];
const SEEDANCE_RATIOS = ["adaptive", "16:9", "4:3", "1:1", "3:4", "9:16", "21:9"];
const PORTRAIT_PAIR = ["16:9", "9:16"];
const WAN_RESOLUTIONS = ["480p", "720p", "1080p"];
const VEO_SECONDS = ["4", "6", "8"];
const VEO_RESOLUTIONS = ["720p", "1080p", "4k"];

const ratioOptions = (values: readonly string[]) => values.map((value) => option(value, value === "adaptive" ? "自适应" : value));

export function secondsOptions(family: ModelFamily, model: string | null): Option[] {
  switch (family) {
    case "wan":
      return [option("-1", "自动时长"), ...plain(range(2, 30))];
    case "veo":
      return VEO_SECONDS.map((value) => option(value, value, value === "8"));
    case "vizuvo":
      if (isVizuvoVeo(model)) return [option("8")];
      if (isVizuvoSeedance25(model)) return plain(["4", "5", "6", "8", "10", "12", "15", "20", "25", "29", "30"]);
      return plain(range(4, 15));
    case "seedance":
      return [...range(4, 15).map((value) => option(value, value, value === "5")), option("-1", "智能选择")];
  }
}

export function ratioChoices(family: ModelFamily, model: string | null): Option[] {
  switch (family) {
    case "wan":
      return ratioOptions(WAN_RATIOS);
    case "veo":
      return ratioOptions(PORTRAIT_PAIR);
    case "vizuvo":
      if (isVizuvoVeo(model)) return ratioOptions(PORTRAIT_PAIR);
      if (isVizuvoSeedanceOfficial(model)) return ratioOptions(SEEDANCE_RATIOS);
      return ratioOptions(["16:9", "9:16", "21:9", "3:4", "1:1", "4:3"]);
    case "seedance":
      return ratioOptions(SEEDANCE_RATIOS);
  }
}

export function resolutionChoices(family: ModelFamily, parameters: GenerationParameters): Option[] {
  const { model, seconds, tier } = parameters;
  switch (family) {
    case "wan":
      return plain(WAN_RESOLUTIONS);
    case "veo":
      return plain(seconds === "8" ? VEO_RESOLUTIONS : ["720p"]);
    case "vizuvo":
      if (isVizuvoVeo(model)) return plain(["720p", "1080p"]);
      if (isVizuvoSeedanceOfficial(model)) return plain(tier === "standard" ? ["480p", "720p", "1080p", "4k"] : ["480p", "720p"]);
      return plain(["480p", "720p", "1080p"]);
    case "seedance": {
      const native = model ? isStandardSeedance(model) : tier === "standard";
      return plain(["480p", "720p", "1080p", "2k", "4k", ...(native ? ["native1080p", "native4k"] : [])]);
    }
  }
}

// ---- the one change function ----

export type ParameterChange = Partial<GenerationParameters>;

const NATIVE_RESOLUTIONS = ["native1080p", "native4k"];

// The protocol a model of the draft is called with: its pool entry's, else the one its id suggests.
export function protocolOf(pool: readonly PoolEntry[], recordId: string | null, model: string | null): string {
  const entry = pool.find((candidate) => candidate.recordId === recordId);
  return entry ? entry.protocol : inferModelProtocol("video", model ?? "", "auto-video");
}

function chosenRecordId(
  pool: readonly PoolEntry[],
  previousRecordId: string | null,
  model: string,
  mode: string,
  region: string,
): string | null {
  const matches = (entry: PoolEntry) => rebuildModelId(entry.modelId, mode, region) === model;
  const previous = pool.find((entry) => entry.recordId === previousRecordId);
  const sameService = previous && pool.find((entry) => entry.serviceId === previous.serviceId && matches(entry));
  return (sameService ?? previous ?? pool.find(matches))?.recordId ?? null;
}

function isIntegerText(text: string, from: number, to: number): boolean {
  if (!/^\d+$/.test(text)) return false;
  const value = Number(text);
  return value >= from && value <= to;
}

function coercedForFamily(parameters: GenerationParameters, family: ModelFamily): GenerationParameters {
  if (family === "wan") {
    const resolution = parameters.resolution.toLowerCase();
    return {
      ...parameters,
      mode: "multi",
      returnLastFrame: false,
      seconds: parameters.seconds === "-1" || isIntegerText(parameters.seconds, 2, 30) ? parameters.seconds : "5",
      ratio: WAN_RATIOS.includes(parameters.ratio) ? parameters.ratio : "adaptive",
      resolution: WAN_RESOLUTIONS.includes(resolution) ? resolution : "1080p",
    };
  }
  if (family === "veo") {
    const seconds = VEO_SECONDS.includes(parameters.seconds) ? parameters.seconds : "8";
    const named = parameters.resolution.replace(/^native/, "");
    const resolution = VEO_RESOLUTIONS.includes(named) && (seconds === "8" || named === "720p") ? named : "720p";
    return {
      ...parameters,
      seconds,
      ratio: PORTRAIT_PAIR.includes(parameters.ratio) ? parameters.ratio : "16:9",
      resolution,
      generateAudio: true,
      returnLastFrame: false,
    };
  }
  return parameters;
}

// The parameters after a change. The model's pool entry follows the model, the Seedance 2.0 id follows tier,
// region and mode, and the chosen family's limits are applied last.
export function changedParameters(
  current: GenerationParameters,
  change: ParameterChange,
  pool: readonly PoolEntry[],
): GenerationParameters {
  let next: GenerationParameters = { ...current, ...change };
  if ("model" in change) {
    const named = trimText(change.model ?? "") || DEFAULT_VIDEO_MODEL;
    const parsed = parseSeedanceId(named);
    if (parsed) next = { ...next, tier: parsed.tier, region: parsed.region };
    next.model = rebuildModelId(named, next.mode, next.region);
  } else if ("tier" in change) {
    next.model = buildSeedanceId(next.tier, next.region, next.mode);
  } else if (next.model) {
    next.model = rebuildModelId(next.model, next.mode, next.region);
  }
  if (NATIVE_RESOLUTIONS.includes(next.resolution) && !isStandardSeedance(next.model)) next.resolution = "720p";
  next.modelRecordId =
    "modelRecordId" in change
      ? (change.modelRecordId ?? null)
      : chosenRecordId(pool, current.modelRecordId, next.model ?? "", next.mode, next.region);
  return coercedForFamily(next, modelFamily(next.model, protocolOf(pool, next.modelRecordId, next.model)));
}

// ---- tiers ----

export const NO_TIER_HINT = "当前模型不使用视频档位";

export type TierClick =
  | { kind: "change"; change: ParameterChange }
  | { kind: "refused"; title: string; message: string };

export function tiersApply(parameters: GenerationParameters, family: ModelFamily): boolean {
  if (parseSeedanceId(trimText(parameters.model ?? ""))) return true;
  return family === "vizuvo" && (isVizuvoVeo(parameters.model) || isVizuvoSeedanceOfficial(parameters.model));
}

// A tier of a Seedance 2.0 model is another model of the same service; a VizuVO model only records the tier.
export function tierClick(
  parameters: GenerationParameters,
  family: ModelFamily,
  tier: string,
  pool: readonly PoolEntry[],
): TierClick {
  const model = trimText(parameters.model ?? "");
  if (parseSeedanceId(model)) {
    const service = pool.find((entry) => entry.recordId === parameters.modelRecordId)?.serviceId;
    const entry = pool.find((candidate) => candidate.serviceId === service && parseSeedanceId(candidate.modelId)?.tier === tier);
    if (!entry) {
      return { kind: "refused", title: "模型池缺少对应档位", message: "请先在设置的“视频生成”模型池中加入同一服务下的对应档位模型。" };
    }
    return { kind: "change", change: { model: entry.modelId, modelRecordId: entry.recordId } };
  }
  if (tiersApply(parameters, family)) return { kind: "change", change: { tier, model } };
  return { kind: "refused", title: "当前模型没有档位", message: "此模型不使用 Standard、Fast 或 Mini 档位，请直接通过模型下拉切换。" };
}
