// "3. 模型分配": for every feature, the models it may use and its default one.

import { X } from "lucide-react";
import { useSyncExternalStore } from "react";
import type { AppSettings } from "../../../bridge/settingsRecords";
import type { Feature } from "../../../state/settings/features";
import {
  FEATURE_GROUPS,
  candidateMatches,
  featureCandidates,
  featuresOfGroup,
  pooledCandidates,
  shownDefault,
  userPool,
  withPoolDefault,
  withPoolRecordToggled,
} from "./allocation";
import { recordDisplayName, recordServiceName } from "./modelLibraryEdits";
import type { ModelPaneStore } from "./modelPaneState";
import { SearchField } from "../../../ui/SearchField";
import { Select } from "../../../ui/Select";

export interface AllocationPaneProps {
  pane: ModelPaneStore;
  draft: AppSettings;
  disabled: boolean;
  update(change: (draft: AppSettings) => AppSettings): void;
}

function FeatureRow({ feature, pane, draft, disabled, update }: AllocationPaneProps & { feature: Feature }) {
  const state = useSyncExternalStore(pane.subscribe, pane.get);
  const pooled = pooledCandidates(draft, feature.id);
  const current = shownDefault(draft, feature.id);
  const expanded = state.expandedFeature === feature.id;
  const candidates = featureCandidates(draft, feature.id);
  const matching = candidates.filter((record) => candidateMatches(draft, record, state.allocationSearch));
  const pool = userPool(draft, feature.id);
  return (
    <li className="vl-feature" data-feature={feature.id}>
      <div className="vl-feature__head">
        <span>
          <strong>{feature.label}</strong>
          <small>{feature.description}</small>
        </span>
        <span className="vl-feature__count">{pooled.length} 个模型</span>
        <Select width="auto"
          label={`${feature.label}默认模型`}
          value={current?.id ?? ""}
          disabled={disabled || pooled.length === 0}
          onChange={(value) => update((d) => withPoolDefault(d, feature.id, value))}
        >
          {pooled.length === 0 ? <option value="">暂无可用模型</option> : null}
          {pooled.map((record) => (
            <option key={record.id} value={record.id}>
              {recordDisplayName(record)}
            </option>
          ))}
        </Select>
        <button
          type="button"
          className="vl-button"
          aria-expanded={expanded}
          disabled={disabled}
          onClick={() => pane.set({ expandedFeature: expanded ? null : feature.id })}
        >
          管理可用模型
        </button>
      </div>
      {expanded ? (
        matching.length === 0 ? (
          <p className="vl-note">{candidates.length === 0 ? "模型库里还没有适用于此功能的模型。" : "没有匹配当前关键字的模型。"}</p>
        ) : (
          <ul className="vl-feature__candidates">
            {matching.map((record) => (
              <li key={record.id}>
                <label>
                  <input
                    type="checkbox"
                    aria-label={recordDisplayName(record)}
                    checked={pool.modelIds.includes(record.id)}
                    disabled={disabled}
                    onChange={() => update((d) => withPoolRecordToggled(d, feature.id, record.id))}
                  />
                  <span>
                    <strong>{recordDisplayName(record)}</strong>
                    <small>
                      {record.modelId} · {recordServiceName(draft, record)}
                    </small>
                  </span>
                  {record.id === pool.defaultModelId ? <em className="vl-chip">默认</em> : null}
                </label>
              </li>
            ))}
          </ul>
        )
      ) : null}
    </li>
  );
}

export function AllocationPane(props: AllocationPaneProps) {
  const state = useSyncExternalStore(props.pane.subscribe, props.pane.get);
  return (
    <section className="vl-pane" aria-label="3. 模型分配">
      <header className="vl-pane__head">
        <div>
          <h3>3. 模型分配</h3>
          <p>为每项功能配置可用模型与默认模型</p>
        </div>
        <SearchField
          label="搜索要添加的模型、ID 或供应商…"
          value={state.allocationSearch}
          onChange={(allocationSearch) => props.pane.set({ allocationSearch })}
        >
          <button
            type="button"
            className="vl-icon-button"
            aria-label="清除模型搜索"
            title="清除模型搜索"
            onClick={() => props.pane.set({ allocationSearch: "" })}
          >
            <X size={13} aria-hidden="true" />
          </button>
        </SearchField>
      </header>
      {FEATURE_GROUPS.map((group) => {
        const features = featuresOfGroup(group);
        return (
          <div key={group} className="vl-feature-group">
            <h4>
              {group} <small>{features.length} 项功能</small>
            </h4>
            <ul>
              {features.map((feature) => (
                <FeatureRow key={feature.id} feature={feature} {...props} />
              ))}
            </ul>
          </div>
        );
      })}
      <p className="vl-note">
        <strong>提示</strong> 可以为每项功能添加或移除可用模型，并单独设置默认模型；节点中的模型下拉会同步更新。
      </p>
    </section>
  );
}

// The panes when the draft is in the default provider mode: the managed channel decides the models.
export function ManagedModelPanes() {
  return (
    <>
      <section className="vl-pane" aria-label="2. 模型池">
        <header className="vl-pane__head">
          <div>
            <h3>2. 模型池</h3>
            <p>模型由管理员统一调配</p>
          </div>
        </header>
        <div className="vl-info-card">
          <strong>默认</strong>
          <p>生成时自动使用当前功能的默认模型，失败后按后台顺序切换备用模型。</p>
        </div>
      </section>
      <section className="vl-pane" aria-label="3. 模型分配">
        <header className="vl-pane__head">
          <div>
            <h3>3. 模型分配</h3>
            <p>默认渠道由管理员统一配置模型及备用顺序</p>
          </div>
        </header>
        <ul>
          {FEATURE_GROUPS.flatMap(featuresOfGroup).map((feature) => (
            <li key={feature.id} className="vl-feature">
              <div className="vl-feature__head">
                <span>
                  <strong>{feature.label}</strong>
                  <small>{feature.description}</small>
                </span>
                <Select width="auto" label={`${feature.label}默认模型`} disabled value="default">
                  <option value="default">默认</option>
                </Select>
              </div>
            </li>
          ))}
        </ul>
      </section>
    </>
  );
}
