// "选择识别渠道": which of the category's own services a discovery from the model pane asks.

import { useState } from "react";
import type { ApiServiceProfile, ServiceCategory } from "../../../bridge/settingsRecords";
import { ModalFrame } from "../../../ui/ModalFrame";
import { CATEGORY_LABELS } from "./modelLibraryEdits";

export interface ChannelPickerDialogProps {
  category: ServiceCategory;
  profiles: readonly ApiServiceProfile[];
  libraryServiceId: string | undefined;
  onStart(profile: ApiServiceProfile): void;
  onClose(): void;
}

// The library service when it has a key, else the first service with one.
export function preselectedChannel(profiles: readonly ApiServiceProfile[], libraryServiceId: string | undefined) {
  const library = profiles.find((profile) => profile.id === libraryServiceId && profile.keyConfigured);
  return library ?? profiles.find((profile) => profile.keyConfigured);
}

export function ChannelPickerDialog({ category, profiles, libraryServiceId, onStart, onClose }: ChannelPickerDialogProps) {
  const [chosen, setChosen] = useState(() => preselectedChannel(profiles, libraryServiceId)?.id);
  const label = CATEGORY_LABELS[category];
  const selected = profiles.find((profile) => profile.id === chosen && profile.keyConfigured);
  return (
    <ModalFrame closeLabel="关闭渠道选择" label="选择识别渠道" onClose={onClose}>
      <p className="vl-modal__eyebrow">识别模型</p>
      <h2 className="vl-modal__title">选择识别渠道</h2>
      <p className="vl-modal__text">选择本次使用的渠道，识别结果可加入{label}模型池。</p>
      {profiles.length === 0 ? (
        <p className="vl-empty">暂无{label}渠道，请先添加供应商。</p>
      ) : (
        <div className="vl-channel-options" role="radiogroup" aria-label="识别渠道">
          {profiles.map((profile) => (
            <label key={profile.id} className={"vl-channel-option" + (profile.keyConfigured ? "" : " vl-channel-option--disabled")}>
              <input
                type="radio"
                name="vl-discovery-channel"
                checked={chosen === profile.id}
                disabled={!profile.keyConfigured}
                onChange={() => setChosen(profile.id)}
              />
              <span>
                <strong>{profile.name}</strong>
                <small>{profile.baseUrl}</small>
                <small>{profile.keyConfigured ? "API Key 已配置" : "请先为此渠道保存 API Key"}</small>
              </span>
            </label>
          ))}
        </div>
      )}
      <div className="vl-modal__actions">
        <button type="button" className="vl-button" onClick={onClose}>
          取消
        </button>
        <button type="button" className="vl-button vl-button--primary" disabled={!selected} onClick={() => selected && onStart(selected)}>
          开始识别
        </button>
      </div>
    </ModalFrame>
  );
}
