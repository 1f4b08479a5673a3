// "图片预置回收站": presets deleted in the last 30 days, each of which can be restored.

import { ModalFrame } from "../../../ui/ModalFrame";
import { UNNAMED_PRESET } from "../draft/draftSaves";
import type { RecycledPreset } from "./presetRecycleBin";
import { nodeKindLabel } from "./presetLabels";

function deletedTime(iso: string): string {
  const date = new Date(iso);
  return Number.isNaN(date.getTime()) ? iso : date.toLocaleString("zh-CN");
}

export function RecycleBinDialog(props: {
  entries: readonly RecycledPreset[];
  busy: boolean;
  onRestore(entry: RecycledPreset): void;
  onClose(): void;
}) {
  return (
    <ModalFrame closeLabel="关闭" label="图片预置回收站" onClose={props.onClose} closable={!props.busy}>
      <h2 className="vl-modal__title">图片预置回收站</h2>
      <p className="vl-modal__text">删除的预置保留 30 天，期间可以恢复到当前预置列表。</p>
      {props.entries.length === 0 ? (
        <div className="vl-empty">
          <h3>回收站为空</h3>
          <p>删除的图片处理预置会在这里保留 30 天。</p>
        </div>
      ) : (
        <ul className="vl-bin-list">
          {props.entries.map((entry) => (
            <li key={entry.preset.id} className="vl-bin-entry">
              <span>
                <strong>{entry.preset.name || UNNAMED_PRESET}</strong>
                <small>
                  {nodeKindLabel(entry.preset.targetNode)} · 删除于 {deletedTime(entry.deletedAt)}
                </small>
              </span>
              <button type="button" className="vl-button" disabled={props.busy} onClick={() => props.onRestore(entry)}>
                恢复
              </button>
            </li>
          ))}
        </ul>
      )}
    </ModalFrame>
  );
}
