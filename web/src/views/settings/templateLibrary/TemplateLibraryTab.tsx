// "模板库": every prompt template of the settings in one place, by category.

import { useRef, useState } from "react";
import type { AppSettings } from "../../../bridge/settingsRecords";
import type { Tone } from "../../../state/notices/noticeLists";
import type { SettingsPageDeps } from "../draft/draftSaves";
import type { SettingsPageStore } from "../draft/pageState";
import { moveFocus } from "../SettingsSections";
import { PresetEditor } from "./PresetEditor";
import { TEMPLATE_CATEGORIES, templateCategory, type TemplateListKey } from "./templateCategories";
import { TemplateListEditor } from "./TemplateListEditor";
import { TextTemplatesEditor } from "./TextTemplatesEditor";

export interface TemplateLibraryTabProps {
  store: SettingsPageStore;
  deps: SettingsPageDeps;
  userId: string;
  draft: AppSettings;
  saved: AppSettings;
  disabled: boolean;
  category: string;
  onCategory(id: string): void;
  notify(tone: Tone, title: string, message: string): void;
}

export function TemplateLibraryTab(props: TemplateLibraryTabProps) {
  const { store, draft, disabled } = props;
  const [chosen, setChosen] = useState<Partial<Record<TemplateListKey, string>>>({});
  const tabs = useRef<(HTMLButtonElement | null)[]>([]);
  const category = templateCategory(props.category);
  const editor = category.editor;
  const change = (changes: Partial<AppSettings>) => store.set((s) => ({ draft: { ...s.draft, ...changes } }));
  const update = (fn: (d: AppSettings) => AppSettings) => store.set((s) => ({ draft: fn(s.draft) }));

  return (
    <div className="vl-template-library">
      <header className="vl-settings-tab__head">
        <h2>提示词模板库</h2>
        <p>视频和图像使用各自的反推与优化模板；可在这里集中编辑，并为支持默认项的分类指定默认模板。</p>
      </header>
      <div className="vl-template-library__body">
        <div className="vl-template-library__tabs" role="tablist" aria-orientation="vertical" aria-label="模板分类">
          {TEMPLATE_CATEGORIES.map((entry, index) => (
            <button
              key={entry.id}
              ref={(element) => {
                tabs.current[index] = element;
              }}
              type="button"
              role="tab"
              aria-selected={entry.id === category.id}
              tabIndex={entry.id === category.id ? 0 : -1}
              className={"vl-side-tab" + (entry.id === category.id ? " vl-side-tab--active" : "")}
              onClick={() => props.onCategory(entry.id)}
              onKeyDown={(event) => {
                const next = moveFocus(event, tabs.current, index);
                if (next !== undefined) props.onCategory(TEMPLATE_CATEGORIES[next].id);
              }}
            >
              <strong>{entry.label}</strong>
              <small>{entry.help}</small>
            </button>
          ))}
        </div>
        <div className="vl-template-library__editor" role="tabpanel" aria-label={category.label}>
          {editor.kind === "presets" ? (
            <PresetEditor store={store} deps={props.deps} userId={props.userId} draft={draft} saved={props.saved} disabled={disabled} />
          ) : editor.kind === "texts" ? (
            <TextTemplatesEditor fields={editor.fields} draft={draft} disabled={disabled} change={change} />
          ) : (
            <TemplateListEditor
              key={editor.list}
              list={editor.list}
              defaultId={editor.defaultId}
              draft={draft}
              disabled={disabled}
              chosen={chosen[editor.list]}
              onChoose={(id) => setChosen((current) => ({ ...current, [editor.list]: id }))}
              update={update}
              notify={props.notify}
            />
          )}
        </div>
      </div>
    </div>
  );
}
