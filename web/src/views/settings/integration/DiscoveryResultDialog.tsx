// "选择要加入的模型": the ids a discovery found; only the selected ones enter the library, each with the
// protocol shown beside it.

import { useState } from "react";
import type { ApiServiceProfile, AppSettings, ServiceCategory } from "../../../bridge/settingsRecords";
import { inferModelProtocol } from "../../../state/settings/protocols";
import { ModalFrame } from "../../../ui/ModalFrame";
import { isFiled, matchesEveryWord } from "./modelLibraryEdits";
import { ProtocolOptions } from "./ProtocolOptions";
import { kindOfCategory } from "./providers";
import { Select } from "../../../ui/Select";

export interface DiscoveryResultDialogProps {
  category: ServiceCategory;
  service: ApiServiceProfile;
  ids: readonly string[];
  draft: AppSettings;
  onAdd(selected: string[], protocolOf: (id: string) => string): void;
  onClose(): void;
}

export function DiscoveryResultDialog({ category, service, ids, draft, onAdd, onClose }: DiscoveryResultDialogProps) {
  const [selected, setSelected] = useState<string[]>([]);
  const [protocols, setProtocols] = useState<Record<string, string>>({});
  const [search, setSearch] = useState("");
  const kind = kindOfCategory(category);
  const filed = (id: string) => isFiled(draft, category, service.id, id);
  const protocolOf = (id: string) => protocols[id] ?? inferModelProtocol(category, id, "");
  const matching = ids.filter((id) => matchesEveryWord(id, search));
  const toggle = (id: string) =>
    setSelected((current) => (current.includes(id) ? current.filter((entry) => entry !== id) : [...current, id]));

  return (
    <ModalFrame closeLabel="关闭模型选择" label="选择要加入的模型" onClose={onClose} className="vl-modal--wide">
      <p className="vl-modal__eyebrow">识别结果</p>
      <h2 className="vl-modal__title">选择要加入的模型</h2>
      <p className="vl-modal__text">
        已从“{service.name}”识别到 {ids.length} 个模型，未选择的模型不会进入模型库或功能分配。
      </p>
      <div className="vl-row">
        <input
          className="vl-input"
          type="search"
          value={search}
          placeholder="按模型关键字搜索…"
          aria-label="按模型关键字搜索…"
          onChange={(e) => setSearch(e.target.value)}
        />
        <button type="button" className="vl-button" onClick={() => setSelected(ids.filter((id) => !filed(id)))}>
          全选可添加项
        </button>
        <button
          type="button"
          className="vl-button vl-button--primary"
          disabled={selected.length === 0}
          onClick={() => onAdd(selected, protocolOf)}
        >
          添加已选模型{selected.length > 0 ? `（${selected.length}）` : ""}
        </button>
      </div>
      {matching.length === 0 ? (
        <p className="vl-empty">没有匹配当前关键字的模型。</p>
      ) : (
        <ul className="vl-discovered-list">
          {matching.map((id) => {
            const inLibrary = filed(id);
            return (
              <li key={id} className="vl-discovered-row" data-model-id={id}>
                <label>
                  <input
                    type="checkbox"
                    aria-label={id}
                    checked={inLibrary || selected.includes(id)}
                    disabled={inLibrary}
                    onChange={() => toggle(id)}
                  />
                  <span>{id}</span>
                </label>
                <small>{inLibrary ? "已在模型库" : "待添加"}</small>
                <Select width="auto"
                  label={`${id} 接口协议`}
                  value={protocolOf(id)}
                  disabled={inLibrary}
                  onChange={(value) => setProtocols((current) => ({ ...current, [id]: value }))}
                >
                  <ProtocolOptions kind={kind} />
                </Select>
              </li>
            );
          })}
        </ul>
      )}
      <div className="vl-modal__actions">
        <span className="vl-note">已选择 {selected.length} 个</span>
        <button type="button" className="vl-button" onClick={onClose}>
          取消
        </button>
      </div>
    </ModalFrame>
  );
}
