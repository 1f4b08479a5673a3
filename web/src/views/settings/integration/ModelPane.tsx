// "2. 模型池": the model library by category, filled from discovery or by hand, each model with its own
// protocol.

import { LoaderCircle, Plus, ScanSearch, Trash2 } from "lucide-react";
import { useSyncExternalStore } from "react";
import type { AiModelRecord, AppSettings, ServiceCategory } from "../../../bridge/settingsRecords";
import type { Tone } from "../../../state/notices/noticeLists";
import { findService } from "../../../state/settings/lookup";
import { inferModelProtocol, recordProtocol } from "../../../state/settings/protocols";
import { trimText } from "../../../lib/text";
import {
  CATEGORY_LABELS,
  SOURCE_LABELS,
  customCategoryProfiles,
  movedRecord,
  recordDisplayName,
  recordMatchesSearch,
  recordServiceName,
  shownRecords,
  withManualRecord,
  withRecordProtocol,
  withoutRecord,
  type CapabilityKind,
} from "./modelLibraryEdits";
import { ALL_PROVIDERS, chooseProviderFilter, manualModelAdded, paneLibraryService, selectCategory, type ModelPaneStore } from "./modelPaneState";
import { ProtocolOptions } from "./ProtocolOptions";
import { kindOfCategory } from "./providers";
import { SearchField } from "../../../ui/SearchField";
import { Select } from "../../../ui/Select";

export const PANE_CATEGORIES: readonly ServiceCategory[] = ["video", "image", "text"];

const MODEL_ID_EXAMPLES: Record<ServiceCategory, string> = {
  video: "例如 seedance-2.0",
  image: "例如 gpt-image-1",
  text: "例如 gpt-4.1-mini",
};

export interface ModelPaneProps {
  pane: ModelPaneStore;
  draft: AppSettings;
  disabled: boolean;
  update(change: (draft: AppSettings) => AppSettings): void;
  notify(tone: Tone, title: string, message: string): void;
  onPickChannel(): void;
}

function shownProtocol(draft: AppSettings, record: AiModelRecord): string {
  const category = record.category as ServiceCategory;
  const profile = findService(draft, category, record.serviceId);
  return profile ? recordProtocol(profile, record) : inferModelProtocol(category, record.modelId, "");
}

export function ModelPane({ pane, draft, disabled, update, notify, onPickChannel }: ModelPaneProps) {
  const state = useSyncExternalStore(pane.subscribe, pane.get);
  const { category } = state;
  const kind = kindOfCategory(category);
  const records = shownRecords(draft);
  const service = paneLibraryService(state, draft);
  const profiles = customCategoryProfiles(draft, category);
  const listed = records.filter(
    (record) =>
      record.category === category &&
      (state.providerFilter === ALL_PROVIDERS || record.serviceId === state.providerFilter) &&
      recordMatchesSearch(draft, record, state.search),
  );
  const manualProtocol = state.manualProtocol ?? inferModelProtocol(category, state.manualModelId, "");
  const resultShown =
    state.resultTarget?.category === category && state.resultTarget.serviceId === service?.id && state.resultIds.length > 0;

  const addManual = () => {
    if (!service) return;
    const next = withManualRecord(draft, category, service, state.manualModelId, manualProtocol, state.manualCapability);
    if (!next) return;
    update(() => next);
    manualModelAdded(pane);
  };

  const move = (record: AiModelRecord, target: ServiceCategory) => {
    const result = movedRecord(draft, record.id, target);
    if ("refusal" in result) {
      notify("info", "无法移动模型", result.refusal);
      return;
    }
    update(() => result.settings);
    notify("success", "模型已移动", `“${result.name}”已移动到${CATEGORY_LABELS[target]}模型库，请按需重新分配功能。`);
  };

  return (
    <section className="vl-pane" aria-label="2. 模型池">
      <header className="vl-pane__head">
        <div>
          <h3>2. 模型池</h3>
          <p>识别并分类管理供应商模型</p>
        </div>
        <div className="vl-row">
          <button type="button" className="vl-button" disabled={disabled || state.discovering} onClick={onPickChannel}>
            {state.discovering ? <LoaderCircle size={15} className="vl-spin" aria-hidden="true" /> : <ScanSearch size={15} aria-hidden="true" />}
            {state.discovering ? "识别中" : "识别模型"}
          </button>
          <button type="button" className="vl-button" disabled={disabled} onClick={() => pane.set((s) => ({ manualOpen: !s.manualOpen }))}>
            <Plus size={15} aria-hidden="true" /> 手动添加
          </button>
        </div>
      </header>
      <div className="vl-row" role="tablist" aria-label="模型分类">
        {PANE_CATEGORIES.map((entry) => (
          <button
            key={entry}
            type="button"
            role="tab"
            aria-selected={entry === category}
            className={"vl-chip" + (entry === category ? " vl-chip--active" : "")}
            disabled={disabled}
            onClick={() => selectCategory(pane, draft, entry)}
          >
            {CATEGORY_LABELS[entry]} <span>{records.filter((record) => record.category === entry).length}</span>
          </button>
        ))}
      </div>
      <div className="vl-row">
        <SearchField label="搜索模型名称…" value={state.search} disabled={disabled} onChange={(search) => pane.set({ search })} />
        <Select width="auto"
          label="模型池供应商"
          value={state.providerFilter}
          disabled={disabled}
          onChange={(value) => chooseProviderFilter(pane, value)}
        >
          <option value={ALL_PROVIDERS}>全部供应商</option>
          {profiles.map((profile) => (
            <option key={profile.id} value={profile.id}>
              {profile.name}
            </option>
          ))}
        </Select>
      </div>
      {state.manualOpen ? (
        <div className="vl-manual-model">
          <input
            className="vl-input"
            aria-label="模型 ID"
            value={state.manualModelId}
            placeholder={MODEL_ID_EXAMPLES[category]}
            disabled={disabled}
            onChange={(e) => pane.set({ manualModelId: e.target.value })}
          />
          <Select
            label="新模型接口协议"
            value={manualProtocol}
            disabled={disabled}
            onChange={(value) => pane.set({ manualProtocol: value })}
          >
            <ProtocolOptions kind={kind} />
          </Select>
          <Select
            label="模型能力"
            value={state.manualCapability}
            disabled={disabled || category !== "text"}
            onChange={(value) => pane.set({ manualCapability: value as CapabilityKind })}
          >
            <option value="general">对话与视觉理解</option>
            <option value="speech">语音转文字</option>
          </Select>
          <button
            type="button"
            className="vl-button vl-button--primary"
            disabled={disabled || !trimText(state.manualModelId) || !service}
            onClick={addManual}
          >
            加入当前库
          </button>
        </div>
      ) : null}
      {resultShown ? (
        <div className="vl-strip">
          <span>
            <strong>识别到 {state.resultIds.length} 个模型</strong>
            <small>来自 {service?.name}，尚未自动加入</small>
          </span>
          <button type="button" className="vl-button" onClick={() => pane.set({ resultDialogOpen: true })}>
            选择模型
          </button>
        </div>
      ) : null}
      {state.discoveryError ? (
        <div className="vl-strip vl-strip--error" role="alert">
          {state.discoveryError}
        </div>
      ) : null}
      {listed.length === 0 ? (
        <p className="vl-empty">当前筛选下没有模型。</p>
      ) : (
        <ul className="vl-model-list">
          {listed.map((record) => {
            const name = recordDisplayName(record);
            return (
              <li key={record.id} className="vl-model-row" data-record-id={record.id}>
                <span className="vl-model-row__name">
                  <strong>{name}</strong>
                  <small>
                    {recordServiceName(draft, record)} · {record.modelId}
                  </small>
                </span>
                <span className="vl-chip">{CATEGORY_LABELS[record.category as ServiceCategory]}</span>
                <span className="vl-chip">{SOURCE_LABELS[record.source] ?? record.source}</span>
                <Select width="auto"
                  label="接口协议"
                  value={shownProtocol(draft, record)}
                  disabled={disabled}
                  onChange={(value) => update((d) => withRecordProtocol(d, record.id, value))}
                >
                  <ProtocolOptions kind={kind} />
                </Select>
                <Select width="auto"
                  label="移动"
                  value=""
                  disabled={disabled}
                  onChange={(value) => value && move(record, value as ServiceCategory)}
                >
                  <option value="">移动</option>
                  {PANE_CATEGORIES.filter((entry) => entry !== record.category).map((entry) => (
                    <option key={entry} value={entry}>
                      移到{CATEGORY_LABELS[entry]}
                    </option>
                  ))}
                </Select>
                <button
                  type="button"
                  className="vl-button vl-button--quiet"
                  aria-label={`删除模型 ${name}`}
                  title={`删除模型 ${name}`}
                  disabled={disabled}
                  onClick={() => update((d) => withoutRecord(d, record.id))}
                >
                  <Trash2 size={15} aria-hidden="true" />
                </button>
              </li>
            );
          })}
        </ul>
      )}
      <p className="vl-note">模型可通过右侧菜单移动分类；删除后会同步移出相关功能分配。</p>
    </section>
  );
}
