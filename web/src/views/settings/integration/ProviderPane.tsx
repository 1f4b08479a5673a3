// "1. 供应商池": the user's own providers, one row per base URL, with their keys as chips.

import { LoaderCircle, Pencil, Plus, Save, Trash2 } from "lucide-react";
import type { AppSettings } from "../../../bridge/settingsRecords";
import {
  chipLabel,
  chipTitle,
  connectedSummary,
  groupStatusLine,
  providerGroups,
  type ProviderEntry,
  type ProviderGroup,
  type TestOutcomes,
} from "./providers";

export interface ProviderPaneProps {
  draft: AppSettings;
  outcomes: TestOutcomes;
  busy: boolean;
  saving: boolean;
  onSaveAll(): void;
  onAdd(): void;
  onAddKey(group: ProviderGroup): void;
  onOpen(entry: ProviderEntry, mode: "edit" | "delete"): void;
}

export function ProviderPane({ draft, outcomes, busy, saving, onSaveAll, onAdd, onAddKey, onOpen }: ProviderPaneProps) {
  const groups = providerGroups(draft);
  return (
    <section className="vl-pane" aria-label="1. 供应商池">
      <header className="vl-pane__head">
        <div>
          <h3>1. 供应商池</h3>
          <p>管理自配供应商和 Key；接口协议在每个模型旁设置</p>
        </div>
        <div className="vl-row">
          <button type="button" className="vl-button vl-button--primary" disabled={busy} onClick={onSaveAll}>
            {saving ? <LoaderCircle size={15} className="vl-spin" aria-hidden="true" /> : <Save size={15} aria-hidden="true" />}
            {saving ? "保存中" : "保存更改"}
          </button>
          <button type="button" className="vl-button" disabled={busy} onClick={onAdd}>
            <Plus size={15} aria-hidden="true" /> 添加供应商
          </button>
        </div>
      </header>
      {groups.length === 0 ? (
        <div className="vl-empty">
          <p>还没有供应商，先添加一个服务。</p>
          <button type="button" className="vl-button" disabled={busy} onClick={onAdd}>
            添加自定义供应商
          </button>
        </div>
      ) : (
        <ul className="vl-provider-list">
          {groups.map((group) => (
            <li key={group.key} className="vl-provider-row" data-provider={group.key}>
              <button type="button" className="vl-provider-row__main" disabled={busy} onClick={() => onOpen(group.entries[0], "edit")}>
                <strong>{group.name}</strong>
                <small>{groupStatusLine(group, draft.modelLibrary, outcomes)}</small>
              </button>
              <span className="vl-provider-row__chips">
                {group.entries.map((entry) => (
                  <button
                    key={entry.profile.id}
                    type="button"
                    className={"vl-key-chip" + (entry.profile.keyConfigured ? " vl-key-chip--ready" : "")}
                    title={chipTitle(entry)}
                    disabled={busy}
                    onClick={() => onOpen(entry, "edit")}
                  >
                    {chipLabel(group, entry)}
                  </button>
                ))}
              </span>
              <span className="vl-row">
                {[
                  { label: `为 ${group.name} 新增 Key`, title: "同供应商新增 Key", Icon: Plus, act: () => onAddKey(group) },
                  { label: `删除 ${group.name}`, title: "删除供应商", Icon: Trash2, act: () => onOpen(group.entries[0], "delete") },
                  { label: `编辑 ${group.name}`, title: "编辑供应商", Icon: Pencil, act: () => onOpen(group.entries[0], "edit") },
                ].map(({ label, title, Icon, act }) => (
                  <button
                    key={title}
                    type="button"
                    className="vl-button vl-button--quiet"
                    aria-label={label}
                    title={title}
                    disabled={busy}
                    onClick={act}
                  >
                    <Icon size={15} aria-hidden="true" />
                  </button>
                ))}
              </span>
            </li>
          ))}
        </ul>
      )}
      <footer className="vl-pane__foot">{connectedSummary(groups, outcomes)}</footer>
    </section>
  );
}
