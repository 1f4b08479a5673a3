// "图片处理预置": the list of image presets beside the selected preset's detail, with saving one preset,
// cancelling its edits, moving it to the recycle bin and restoring it from there.

import { Pencil, Plus, RotateCcw, Save, Trash2, Undo2 } from "lucide-react";
import { useRef, useState, type CSSProperties, type PointerEvent as ReactPointerEvent } from "react";
import type { AppSettings, ImagePromptPreset } from "../../../bridge/settingsRecords";
import { ConfirmDialog } from "../../../ui/ConfirmDialog";
import {
  MANAGED_PRESET_HINT,
  UNNAMED_PRESET,
  cancelPresetEdit,
  deletePreset,
  restorePreset,
  savePreset,
  type SettingsPageDeps,
} from "../draft/draftSaves";
import type { SettingsPageStore } from "../draft/pageState";
import { readRecycleBin, type RecycledPreset } from "./presetRecycleBin";
import { INPUT_MODES, NODE_KINDS, PRESET_LIST_WIDTH, nodeKindLabel } from "./presetLabels";
import { RecycleBinDialog } from "./RecycleBinDialog";
import { isUneditedBuiltin, withEditedPrompt } from "./templateEdits";
import { trimText } from "../../../lib/text";
import { Select } from "../../../ui/Select";

export interface PresetEditorProps {
  store: SettingsPageStore;
  deps: SettingsPageDeps;
  userId: string;
  draft: AppSettings;
  saved: AppSettings;
  disabled: boolean;
}

const twoDigits = (index: number) => String(index + 1).padStart(2, "0");

function NameCell({ preset, onRename }: { preset: ImagePromptPreset; onRename(name: string): void }) {
  const [editing, setEditing] = useState(false);
  if (!editing) {
    return (
      <span className="vl-preset-name" onDoubleClick={() => setEditing(true)}>
        {preset.name || UNNAMED_PRESET}
        <button
          type="button"
          className="vl-icon-button"
          aria-label={`重命名“${preset.name || UNNAMED_PRESET}”`}
          title="重命名"
          onClick={(event) => {
            event.stopPropagation();
            setEditing(true);
          }}
        >
          <Pencil size={12} aria-hidden="true" />
        </button>
      </span>
    );
  }
  return (
    <input
      className="vl-input vl-input--inline"
      autoFocus
      aria-label="预置名称"
      value={preset.name}
      onClick={(event) => event.stopPropagation()}
      onChange={(event) => onRename(event.target.value)}
      onBlur={() => setEditing(false)}
      onKeyDown={(event) => {
        if (event.key === "Enter" || event.key === "Escape") {
          event.preventDefault();
          event.stopPropagation();
          setEditing(false);
        }
      }}
    />
  );
}

export function PresetEditor({ store, deps, userId, draft, saved, disabled }: PresetEditorProps) {
  const presets = draft.imagePromptPresets;
  const [chosen, setChosen] = useState<string | undefined>(presets[0]?.id);
  const [bin, setBin] = useState<RecycledPreset[]>(() => readRecycleBin(deps.storage, userId, deps.now()));
  const [binOpen, setBinOpen] = useState(false);
  const [confirming, setConfirming] = useState<ImagePromptPreset | null>(null);
  const [width, setWidth] = useState(PRESET_LIST_WIDTH.start);
  const drag = useRef<{ startX: number; startWidth: number } | null>(null);

  // The bin is per user: it is read again when another user signs in.
  const [binUser, setBinUser] = useState(userId);
  if (binUser !== userId) {
    setBinUser(userId);
    setBin(readRecycleBin(deps.storage, userId, deps.now()));
  }

  const selected = presets.find((preset) => preset.id === chosen) ?? presets[0];
  const storedSelected = saved.imagePromptPresets.find((preset) => preset.id === selected?.id);
  const edited = selected !== undefined && JSON.stringify(selected) !== JSON.stringify(storedSelected);
  const hidden = selected ? isUneditedBuiltin(selected) : false;

  const edit = (change: (preset: ImagePromptPreset) => ImagePromptPreset, id = selected?.id) =>
    store.set((s) => ({
      draft: { ...s.draft, imagePromptPresets: s.draft.imagePromptPresets.map((preset) => (preset.id === id ? change(preset) : preset)) },
    }));

  const add = () => {
    const preset: ImagePromptPreset = {
      inputMode: null,
      id: crypto.randomUUID(),
      name: "新预置",
      prompt: "",
      targetNode: "imageInput",
      managedCode: null,
      managedRevision: null,
      userModified: false,
    };
    store.set((s) => ({ draft: { ...s.draft, imagePromptPresets: [...s.draft.imagePromptPresets, preset] } }));
    setChosen(preset.id);
  };

  const confirmDelete = async (preset: ImagePromptPreset) => {
    setConfirming(null);
    const next = await deletePreset(store, deps, preset.id);
    if (!next) return;
    setBin(next);
    setChosen(store.get().draft.imagePromptPresets[0]?.id);
  };

  const restore = async (entry: RecycledPreset) => {
    const next = await restorePreset(store, deps, entry);
    if (next) setBin(next);
  };

  const onResizeStart = (event: ReactPointerEvent<HTMLDivElement>) => {
    drag.current = { startX: event.clientX, startWidth: width };
    const move = (e: PointerEvent) => {
      if (!drag.current) return;
      const next = drag.current.startWidth + e.clientX - drag.current.startX;
      setWidth(Math.min(PRESET_LIST_WIDTH.max, Math.max(PRESET_LIST_WIDTH.min, next)));
    };
    const up = () => {
      drag.current = null;
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
  };

  return (
    <div className="vl-presets">
      <header className="vl-presets__head">
        <h3>图片处理预置</h3>
        <p className="vl-note">按钮名称和提示词会同步到素材编辑菜单。</p>
      </header>
      <div className="vl-presets__body" style={{ "--vl-preset-list-width": `${width}px` } as CSSProperties}>
        <div className="vl-presets__list">
          <ul>
            {presets.map((preset, index) => (
              <li key={preset.id}>
                <div
                  role="button"
                  tabIndex={0}
                  aria-pressed={preset.id === selected?.id}
                  className={"vl-preset-row" + (preset.id === selected?.id ? " vl-preset-row--active" : "")}
                  onClick={() => setChosen(preset.id)}
                  onKeyDown={(event) => {
                    if (event.target === event.currentTarget && (event.key === "Enter" || event.key === " ")) {
                      event.preventDefault();
                      setChosen(preset.id);
                    }
                  }}
                >
                  <span className="vl-preset-row__number">{twoDigits(index)}</span>
                  <NameCell preset={preset} onRename={(name) => edit((p) => ({ ...p, name }), preset.id)} />
                  <small>{nodeKindLabel(preset.targetNode)}</small>
                </div>
              </li>
            ))}
          </ul>
          <div className="vl-row vl-presets__tools">
            <button type="button" className="vl-button" disabled={disabled} onClick={add}>
              <Plus size={15} aria-hidden="true" /> 新增
            </button>
            <button
              type="button"
              className="vl-button"
              disabled={disabled || !selected || !trimText(selected.name) || !trimText(selected.prompt)}
              onClick={() => selected && void savePreset(store, deps, selected.id)}
            >
              <Save size={15} aria-hidden="true" /> 保存
            </button>
            <button
              type="button"
              className="vl-button"
              disabled={disabled || !selected || !edited}
              onClick={() => selected && cancelPresetEdit(store, selected.id)}
            >
              <Undo2 size={15} aria-hidden="true" /> 取消
            </button>
            <button
              type="button"
              className="vl-button"
              disabled={disabled || !selected || Boolean(selected.managedCode)}
              title={selected?.managedCode ? MANAGED_PRESET_HINT : undefined}
              onClick={() => selected && setConfirming(selected)}
            >
              <Trash2 size={15} aria-hidden="true" /> 删除
            </button>
            <button type="button" className="vl-button" disabled={disabled} onClick={() => setBinOpen(true)}>
              <RotateCcw size={15} aria-hidden="true" /> 回收站 {bin.length}
            </button>
          </div>
        </div>
        <div
          className="vl-presets__resize"
          role="separator"
          aria-orientation="vertical"
          aria-valuemin={PRESET_LIST_WIDTH.min}
          aria-valuemax={PRESET_LIST_WIDTH.max}
          aria-valuenow={width}
          onPointerDown={onResizeStart}
        />
        <div className="vl-presets__detail">
          {selected ? (
            <>
              <label className="vl-field">
                <span>封装提示词</span>
                <textarea
                  className="vl-textarea vl-textarea--tall"
                  value={hidden ? "" : selected.prompt}
                  placeholder={hidden ? "内置提示词已隐藏；输入内容可创建自定义版本" : undefined}
                  disabled={disabled}
                  onChange={(event) => edit((preset) => withEditedPrompt(preset, event.target.value))}
                />
                {hidden ? null : <p className="vl-note">自定义提示词会显示在节点菜单和历史记录中。</p>}
              </label>
              <label className="vl-field">
                <span>使用图片</span>
                <Select
                  value={selected.inputMode ?? ""}
                  disabled={disabled}
                  onChange={(value) => edit((preset) => ({ ...preset, inputMode: value || null }))}
                >
                  {INPUT_MODES.map((mode) => (
                    <option key={mode.value} value={mode.value}>
                      {mode.label}
                    </option>
                  ))}
                </Select>
              </label>
              <fieldset className="vl-field vl-node-kinds">
                <span>显示节点</span>
                {NODE_KINDS.map((kind) => (
                  <label key={kind.value} className="vl-radio">
                    <input
                      type="radio"
                      name="vl-preset-node"
                      checked={selected.targetNode === kind.value}
                      disabled={disabled}
                      onChange={() => edit((preset) => ({ ...preset, targetNode: kind.value }))}
                    />
                    <strong>{kind.label}</strong>
                    <small>{kind.hint}</small>
                  </label>
                ))}
              </fieldset>
            </>
          ) : (
            <div className="vl-empty">
              <h3>暂无图片处理预置</h3>
              <p>点击左下角“新增”创建第一个预置。</p>
            </div>
          )}
        </div>
      </div>
      {confirming ? (
        <ConfirmDialog
          title={`移入回收站“${confirming.name || UNNAMED_PRESET}”？`}
          text="该预置会从当前列表移除并保留 30 天，期间可以从回收站恢复。"
          confirmLabel="移入回收站"
          onCancel={() => setConfirming(null)}
          onConfirm={() => void confirmDelete(confirming)}
        />
      ) : null}
      {binOpen ? <RecycleBinDialog entries={bin} busy={disabled} onRestore={(entry) => void restore(entry)} onClose={() => setBinOpen(false)} /> : null}
    </div>
  );
}
