// The draft's generation options: model, tier, region, duration, resolution, ratio and the advanced settings.
// Every change goes through the one parameter change function.

import { useState } from "react";
import type { AppSettings } from "../../bridge/settingsRecords";
import type { GenerationParameters } from "../../bridge/workRecords";
import { modelSelect } from "./modelChoice";
import {
  NO_TIER_HINT,
  REGION_OPTIONS,
  TIER_OPTIONS,
  ratioChoices,
  resolutionChoices,
  secondsOptions,
  tiersApply,
  type Option,
  type ParameterChange,
  type PoolEntry,
} from "./parameters";
import type { ModelFamily } from "./videoModels";
import { Select } from "../../ui/Select";

const MAX_SEED = 2_147_483_647;

export interface ParameterPanelProps {
  settings: AppSettings;
  parameters: GenerationParameters;
  pool: readonly PoolEntry[];
  family: ModelFamily;
  onChange(change: ParameterChange): void;
  onTier(tier: string): void;
}

function Choice({ label, value, options, onChange }: { label: string; value: string; options: readonly Option[]; onChange(value: string): void }) {
  const known = options.some((option) => option.value === value);
  return (
    <label className="vl-field">
      <span>{label}</span>
      <Select label={label} value={value} onChange={onChange}>
        {known ? null : <option value={value}>{value}</option>}
        {options.map((option) => (
          <option key={option.value} value={option.value}>
            {option.label}
            {option.recommended ? " · 推荐" : ""}
          </option>
        ))}
      </Select>
    </label>
  );
}

function Segments({ label, value, options, disabled, title, onPick }: { label: string; value: string; options: readonly Option[]; disabled?: boolean; title?: string; onPick(value: string): void }) {
  return (
    <div className="vl-field">
      <span>{label}</span>
      <div className="vl-create__segments" role="group" aria-label={label} title={title}>
        {options.map((option) => (
          <button
            key={option.value}
            type="button"
            className={"vl-chip" + (value === option.value ? " vl-chip--active" : "")}
            aria-pressed={value === option.value}
            disabled={disabled}
            onClick={() => onPick(option.value)}
          >
            {option.label}
          </button>
        ))}
      </div>
    </div>
  );
}

function Switch({ label, checked, disabledHint, onChange }: { label: string; checked: boolean; disabledHint?: string; onChange(value: boolean): void }) {
  return (
    <label className="vl-create__switch" title={disabledHint}>
      <input type="checkbox" checked={checked} disabled={Boolean(disabledHint)} onChange={(event) => onChange(event.target.checked)} />
      <span>{label}</span>
    </label>
  );
}

// What is typed stays in the field while it is not yet a seed ("-" on the way to "-1"); only seeds reach the draft.
function SeedField({ seed, onChange }: { seed: number; onChange(seed: number): void }) {
  const [text, setText] = useState(String(seed));
  const [shownSeed, setShownSeed] = useState(seed);
  if (shownSeed !== seed) {
    setShownSeed(seed);
    if (Number(text) !== seed) setText(String(seed));
  }
  return (
    <label className="vl-field">
      <span>种子</span>
      <input
        className="vl-input"
        inputMode="numeric"
        aria-label="种子"
        value={text}
        onChange={(event) => {
          setText(event.target.value);
          const value = event.target.value.trim();
          const next = Number(value);
          if (/^-?\d+$/.test(value) && next >= -1 && next <= MAX_SEED) onChange(next);
        }}
        onBlur={() => setText(String(seed))}
      />
    </label>
  );
}

export function ParameterPanel({ settings, parameters, pool, family, onChange, onTier }: ParameterPanelProps) {
  const models = modelSelect(settings, parameters, pool);
  const wan = family === "wan";
  const veo = family === "veo";
  const tiers = tiersApply(parameters, family);
  const chooseModel = (recordId: string) => {
    const entry = pool.find((candidate) => candidate.recordId === recordId);
    if (entry) onChange({ model: entry.modelId, modelRecordId: entry.recordId });
  };
  const advanced = (
    <>
      <SeedField seed={parameters.seed} onChange={(seed) => onChange({ seed })} />
      <Switch label="生成音频" checked={parameters.generateAudio} disabledHint={veo ? "Veo 原生音频始终开启" : undefined} onChange={(generateAudio) => onChange({ generateAudio })} />
      <Switch
        label="返回尾帧"
        checked={parameters.returnLastFrame}
        disabledHint={wan ? "Wan 3.0 不提供此选项" : veo ? "Gemini Veo 不提供此选项" : undefined}
        onChange={(returnLastFrame) => onChange({ returnLastFrame })}
      />
    </>
  );
  return (
    <aside className="vl-create__parameters" aria-label="生成参数">
      <label className="vl-field">
        <span>模型</span>
        <Select label="模型" value={models.value} onChange={chooseModel}>
          {models.value === "" ? <option value="" disabled hidden /> : null}
          {models.options.map((model) => (
            <option key={model.value} value={model.value} disabled={model.disabled}>
              {model.label}
            </option>
          ))}
        </Select>
      </label>
      <Segments label="档位" value={parameters.tier} options={TIER_OPTIONS} disabled={!tiers} title={tiers ? undefined : NO_TIER_HINT} onPick={onTier} />
      <Segments label="区域" value={parameters.region} options={REGION_OPTIONS} onPick={(region) => onChange({ region })} />
      <div className="vl-create__selects">
        <Choice label="时长" value={parameters.seconds} options={secondsOptions(family, parameters.model)} onChange={(seconds) => onChange({ seconds })} />
        <Choice label="分辨率" value={parameters.resolution} options={resolutionChoices(family, parameters)} onChange={(resolution) => onChange({ resolution })} />
        <Choice label="画幅" value={parameters.ratio} options={ratioChoices(family, parameters.model)} onChange={(ratio) => onChange({ ratio })} />
      </div>
      {wan ? (
        <>
          <label className="vl-field">
            <span>参考文档 URL（与网页二选一）</span>
            <input className="vl-input" value={parameters.wanFileUrl ?? ""} onChange={(event) => onChange({ wanFileUrl: event.target.value || null })} />
          </label>
          <label className="vl-field">
            <span>参考网页 URL</span>
            <input className="vl-input" value={parameters.wanLinkUrl ?? ""} onChange={(event) => onChange({ wanLinkUrl: event.target.value || null })} />
          </label>
          <p className="vl-note">图片 ≤20 MB；视频单个 ≤100 MB，音频单个 ≤15 MB。视频和音频单个 1–15 秒，各自合计 ≤15 秒。</p>
          <div className="vl-create__advanced">{advanced}</div>
        </>
      ) : (
        <details className="vl-create__advanced">
          <summary>高级设置</summary>
          {advanced}
        </details>
      )}
    </aside>
  );
}
