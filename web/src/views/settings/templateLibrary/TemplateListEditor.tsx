// The list categories (video and image optimisation, storyboard): pick an entry, add one, make it the default,
// delete it, and edit its name and content.

import { Plus, Star, Trash2 } from "lucide-react";
import type { AppSettings, PromptOptimizationTemplate } from "../../../bridge/settingsRecords";
import type { Tone } from "../../../state/notices/noticeLists";
import { firstCodePoints } from "../../../lib/text";
import type { DefaultIdKey, TemplateListKey } from "./templateCategories";
import {
  HIDDEN_BUILTIN_NOTE,
  HIDDEN_BUILTIN_PLACEHOLDER,
  defaultChangedText,
  isUneditedBuiltin,
  newListEntry,
  selectedEntry,
  withEditedContent,
  withoutListEntry,
} from "./templateEdits";
import { Select } from "../../../ui/Select";

const LONG_TEXT = 200_000;

export interface TemplateListEditorProps {
  list: TemplateListKey;
  defaultId: DefaultIdKey;
  draft: AppSettings;
  disabled: boolean;
  chosen: string | undefined;
  onChoose(id: string): void;
  update(change: (draft: AppSettings) => AppSettings): void;
  notify(tone: Tone, title: string, message: string): void;
}

export function TemplateListEditor({ list, defaultId, draft, disabled, chosen, onChoose, update, notify }: TemplateListEditorProps) {
  const entries = draft[list];
  const selected = selectedEntry(draft, list, defaultId, chosen);
  const isDefault = selected?.id === draft[defaultId];
  const hidden = selected ? isUneditedBuiltin(selected) : false;

  const edit = (change: (entry: PromptOptimizationTemplate) => PromptOptimizationTemplate) =>
    update((d) => ({ ...d, [list]: d[list].map((entry) => (entry.id === selected?.id ? change(entry) : entry)) }));

  const add = () => {
    const entry = newListEntry(list, entries.length, crypto.randomUUID());
    update((d) => ({ ...d, [list]: [...d[list], entry] }));
    onChoose(entry.id);
  };

  const makeDefault = () => {
    if (!selected) return;
    update((d) => ({ ...d, [defaultId]: selected.id }));
    const text = defaultChangedText(list, selected.name);
    if (text) notify("success", "默认模板已更新", text);
  };

  return (
    <div className="vl-template-list">
      <div className="vl-row">
        <Select
          label="选择模板"
          value={selected?.id ?? ""}
          disabled={disabled || entries.length === 0}
          onChange={onChoose}
        >
          {entries.map((entry) => (
            <option key={entry.id} value={entry.id}>
              {entry.name + (entry.id === draft[defaultId] ? " · 默认" : "")}
            </option>
          ))}
        </Select>
        <button type="button" className="vl-button" disabled={disabled} onClick={add}>
          <Plus size={15} aria-hidden="true" /> 新增
        </button>
        <button type="button" className="vl-button" disabled={disabled || !selected || isDefault} onClick={makeDefault}>
          <Star size={15} aria-hidden="true" /> 设为默认
        </button>
        <button
          type="button"
          className="vl-button"
          aria-label="删除模板"
          title="删除模板"
          disabled={disabled || !selected || selected.builtin}
          onClick={() => selected && update((d) => withoutListEntry(d, list, defaultId, selected.id))}
        >
          <Trash2 size={15} aria-hidden="true" />
        </button>
      </div>
      {selected ? (
        <>
          <label className="vl-field">
            <span>模板名称</span>
            <input
              className="vl-input"
              value={selected.name}
              disabled={disabled}
              onChange={(event) => edit((entry) => ({ ...entry, name: event.target.value }))}
            />
          </label>
          <label className="vl-field">
            <span>模板内容</span>
            <textarea
              className="vl-textarea vl-textarea--tall"
              value={hidden ? "" : selected.content}
              placeholder={hidden ? HIDDEN_BUILTIN_PLACEHOLDER : undefined}
              disabled={disabled}
              onChange={(event) => edit((entry) => withEditedContent(entry, firstCodePoints(event.target.value, LONG_TEXT)))}
            />
            {hidden ? <p className="vl-note">{HIDDEN_BUILTIN_NOTE}</p> : null}
          </label>
        </>
      ) : null}
    </div>
  );
}
