import { describe, expect, it } from "vitest";
import type { GenerationParameters } from "../../bridge/workRecords";
import { defaultDraftParameters } from "../../state/draft";
import {
  changedParameters,
  ratioChoices,
  resolutionChoices,
  secondsOptions,
  tierClick,
  tiersApply,
  type PoolEntry,
} from "./parameters";
import { modelFamily, parseSeedanceId, rebuildModelId } from "./videoModels";

const entry = (recordId: string, modelId: string, serviceId = "svc", protocol = "seedance-video"): PoolEntry => ({
  recordId,
  modelId,
  serviceId,
  name: modelId,
  protocol,
});
const params = (fields: Partial<GenerationParameters> = {}): GenerationParameters => ({ ...defaultDraftParameters(), ...fields });

describe("Seedance 2.0 ids", () => {
  it.each([
    ["seedance-2.0-fast-t2v", { tier: "fast", region: "domestic", mode: "t2v" }],
    ["seedance-2.0-global-mini-multi", { tier: "mini", region: "global", mode: "multi" }],
    ["seedance-2.0-ultra-t2v", null],
    ["seedance-2.0-multi", null],
    ["seedance-2.0-global-", null],
    ["Seedance-2.0-fast-t2v", null],
    ["wan-3.0-r2v", null],
  ])("parses %s", (id, expected) => expect(parseSeedanceId(id)).toEqual(expected));

  it.each([
    ["seedance-2.0-fast-t2v", "multi", "global", "seedance-2.0-global-fast-multi"],
    ["seedance-2.0-global-mini-i2v", "t2v", "domestic", "seedance-2.0-mini-t2v"],
    ["  ", "i2v", "global", "seedance-2.0-standard-multi"],
    ["wan-3.0-r2v", "t2v", "global", "wan-3.0-r2v"],
    ["seedance-2.0-ultra-t2v", "multi", "domestic", "seedance-2.0-ultra-t2v"],
  ])("rebuilds %s for %s/%s", (model, mode, region, expected) => expect(rebuildModelId(model, mode, region)).toBe(expected));
});

describe("option lists per model family", () => {
  it.each([
    ["wan-3.0-r2v", "seedance-video", "wan"],
    [" WAN-3.0-Global-Prime-R2V ", "gemini-veo", "wan"],
    ["wan-3.0-t2v", "seedance-video", "seedance"],
    ["veo-3", "gemini-veo", "veo"],
    ["veo-3.1", "vizuvo-video", "vizuvo"],
  ])("%s on %s is %s", (model, protocol, family) => expect(modelFamily(model, protocol)).toBe(family));

  const values = (options: { value: string }[]) => options.map((option) => option.value);

  it("offers each family its durations, first the automatic one for Wan 3.0", () => {
    const wan = secondsOptions("wan", "wan-3.0-r2v");
    expect(wan[0]).toEqual({ value: "-1", label: "自动时长" });
    expect(values(wan).slice(1)).toEqual(Array.from({ length: 29 }, (_, i) => String(i + 2)));
    expect(secondsOptions("veo", "veo-3")).toEqual([
      { value: "4", label: "4" },
      { value: "6", label: "6" },
      { value: "8", label: "8", recommended: true },
    ]);
    expect(values(secondsOptions("vizuvo", "vo-3.1"))).toEqual(["8"]);
    expect(values(secondsOptions("vizuvo", "seedance-2-5-promo"))).toEqual(["4", "5", "6", "8", "10", "12", "15", "20", "25", "29", "30"]);
    const seedance = secondsOptions("seedance", "seedance-2.0-fast-multi");
    expect(seedance.at(-1)).toEqual({ value: "-1", label: "智能选择" });
    expect(seedance.filter((option) => option.recommended).map((option) => option.value)).toEqual(["5"]);
  });

  it("offers ratios and resolutions by family, model and tier", () => {
    expect(values(ratioChoices("vizuvo", "seedance-2-0-official"))).toEqual(values(ratioChoices("seedance", null)));
    expect(values(ratioChoices("vizuvo", "other"))).toEqual(["16:9", "9:16", "21:9", "3:4", "1:1", "4:3"]);
    expect(ratioChoices("wan", null)[0]).toEqual({ value: "adaptive", label: "自适应" });
    const res = (family: Parameters<typeof resolutionChoices>[0], fields: Partial<GenerationParameters>) =>
      values(resolutionChoices(family, params(fields)));
    expect(res("veo", { seconds: "8" })).toEqual(["720p", "1080p", "4k"]);
    expect(res("veo", { seconds: "6" })).toEqual(["720p"]);
    expect(res("vizuvo", { model: "seedance-2-0-official", tier: "standard" })).toEqual(["480p", "720p", "1080p", "4k"]);
    expect(res("vizuvo", { model: "seedance-2-0-official", tier: "fast" })).toEqual(["480p", "720p"]);
    expect(res("seedance", { model: "seedance-2.0-global-standard-i2v" })).toContain("native4k");
    expect(res("seedance", { model: "seedance-2.0-fast-i2v", tier: "standard" })).not.toContain("native1080p");
    expect(res("seedance", { model: null, tier: "standard" })).toContain("native1080p");
  });
});

describe("one change function for every parameter", () => {
  const pool = [
    entry("r-fast", "seedance-2.0-fast-multi"),
    entry("r-mini", "seedance-2.0-mini-multi"),
    entry("r-other-fast", "seedance-2.0-fast-multi", "other"),
    entry("r-veo", "veo-3", "google", "gemini-veo"),
    entry("r-wan", "wan-3.0-r2v"),
  ];

  it("takes tier and region from a named Seedance id and rebuilds it for the mode", () => {
    const next = changedParameters(params({ mode: "i2v" }), { model: " seedance-2.0-global-mini-multi " }, pool);
    expect(next).toMatchObject({ model: "seedance-2.0-global-mini-i2v", tier: "mini", region: "global", modelRecordId: "r-mini" });
  });

  it("keeps the record on the same service when region or mode change, and drops native resolutions elsewhere", () => {
    const start = params({ model: "seedance-2.0-fast-multi", modelRecordId: "r-other-fast", mode: "multi", resolution: "native4k" });
    const global = changedParameters(start, { region: "global" }, pool);
    expect(global).toMatchObject({ model: "seedance-2.0-global-fast-multi", modelRecordId: "r-other-fast", resolution: "720p" });
    const standard = changedParameters(params({ model: "seedance-2.0-standard-multi", resolution: "native1080p" }), { ratio: "1:1" }, []);
    expect(standard.resolution).toBe("native1080p");
  });

  it("builds the Seedance id from a tier change and names the pool entry that matches", () => {
    const next = changedParameters(params({ model: "seedance-2.0-fast-multi", modelRecordId: "r-fast", mode: "multi" }), { tier: "mini" }, pool);
    expect(next).toMatchObject({ model: "seedance-2.0-mini-multi", modelRecordId: "r-mini" });
  });

  it("brings a draft to Veo's limits: 8 s, 720p unless 1080p or 4k, audio on, no last frame", () => {
    const cases: [Partial<GenerationParameters>, Partial<GenerationParameters>][] = [
      [{ seconds: "5", resolution: "480p", ratio: "9:16" }, { seconds: "8", resolution: "720p", ratio: "9:16" }],
      [{ seconds: "5", resolution: "1080p", ratio: "21:9" }, { seconds: "8", resolution: "1080p", ratio: "16:9" }],
      [{ seconds: "6", resolution: "4k" }, { seconds: "6", resolution: "720p" }],
    ];
    for (const [fields, expected] of cases) {
      const next = changedParameters(params({ ...fields, generateAudio: false }), { model: "veo-3", modelRecordId: "r-veo" }, pool);
      expect(next).toMatchObject({ ...expected, generateAudio: true, returnLastFrame: false, model: "veo-3" });
    }
  });

  it("forces Wan 3.0 drafts to multi with its durations, ratios and resolutions", () => {
    const next = changedParameters(
      params({ mode: "i2v", seconds: "31", ratio: "21:9", resolution: "1080P", returnLastFrame: true }),
      { model: "wan-3.0-r2v" },
      pool,
    );
    expect(next).toMatchObject({ mode: "multi", seconds: "5", ratio: "adaptive", resolution: "1080p", returnLastFrame: false, modelRecordId: "r-wan" });
    expect(changedParameters(params({ seconds: "-1", resolution: "2k" }), { model: "wan-3.0-r2v" }, pool)).toMatchObject({ seconds: "-1", resolution: "1080p" });
  });

  it("falls back to the default model for a blank one", () => {
    expect(changedParameters(params({ mode: "t2v" }), { model: "  " }, []).model).toBe("seedance-2.0-standard-t2v");
  });
});

describe("tier buttons", () => {
  const pool = [entry("fast", "seedance-2.0-fast-multi"), entry("mini", "seedance-2.0-mini-multi"), entry("x-mini", "seedance-2.0-mini-multi", "x")];

  it("switch a Seedance 2.0 model to the same service's entry of that tier, or explain what is missing", () => {
    const draft = params({ model: "seedance-2.0-fast-multi", modelRecordId: "fast", mode: "multi" });
    expect(tierClick(draft, "seedance", "mini", pool)).toEqual({ kind: "change", change: { model: "seedance-2.0-mini-multi", modelRecordId: "mini" } });
    expect(tierClick(draft, "seedance", "mini", pool.slice(0, 1).concat(pool[2]))).toEqual({
      kind: "refused",
      title: "模型池缺少对应档位",
      message: "请先在设置的“视频生成”模型池中加入同一服务下的对应档位模型。",
    });
  });

  it("only record the tier for the VizuVO models that know tiers, and refuse elsewhere", () => {
    const vizuvo = params({ model: "veo-3.1", modelRecordId: "v" });
    expect(tiersApply(vizuvo, "vizuvo")).toBe(true);
    const click = tierClick(vizuvo, "vizuvo", "standard", [entry("v", "veo-3.1", "vz", "vizuvo-video")]);
    expect(click).toEqual({ kind: "change", change: { tier: "standard", model: "veo-3.1" } });
    if (click.kind !== "change") throw new Error("expected a change");
    expect(changedParameters(vizuvo, click.change, [entry("v", "veo-3.1", "vz", "vizuvo-video")])).toMatchObject({ tier: "standard", model: "veo-3.1", modelRecordId: "v" });
    expect(tiersApply(params({ model: "veo-3" }), "veo")).toBe(false);
    expect(tierClick(params({ model: "veo-3" }), "veo", "mini", [])).toMatchObject({ kind: "refused", title: "当前模型没有档位" });
  });
});
