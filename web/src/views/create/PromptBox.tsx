// The video description: the text field with its counter and the pre-check hint, the import of prompt
// documents, and "智能优化" with its menu of model and templates.

import { Check, FileText, Loader2, Sparkles } from "lucide-react";
import { useRef, useState, type DragEvent } from "react";
import type { AppSettings } from "../../bridge/settingsRecords";
import { featureRecords } from "../../state/settings/pools";
import { useDismissal } from "../frame/useDismissal";
import { OPTIMIZE_FEATURE, optimizeControl, preselectedOptimizeRecord } from "./draftEdits";
import { codePointLength, promptCounter } from "./precheck";
import type { ModelFamily } from "./videoModels";
import { Select } from "../../ui/Select";

export interface PromptBoxProps {
  prompt: string;
  limit: number;
  family: ModelFamily;
  hint: string | null;
  settings: AppSettings;
  optimizingTemplate: string | null;
  onPrompt(text: string): void;
  onImportDocuments(): void;
  onDrop(event: DragEvent<HTMLElement>): void;
  onOptimize(templateId: string, recordId: string): void;
}

function OptimizeMenu({ settings, onChoose }: { settings: AppSettings; onChoose(templateId: string, recordId: string): void }) {
  const records = featureRecords(settings, OPTIMIZE_FEATURE);
  const [recordId, setRecordId] = useState(() => preselectedOptimizeRecord(settings));
  return (
    <div className="vl-create__optimize-menu" role="dialog" aria-label="选择提示词优化模板">
      <h4>选择提示词优化模板</h4>
      <label className="vl-field">
        <span>优化模型</span>
        <Select label="优化模型" value={recordId} onChange={setRecordId}>
          {records.map((record) => (
            <option key={record.id} value={record.id}>
              {record.name}
            </option>
          ))}
        </Select>
      </label>
      <ul>
        {settings.promptOptimizationTemplates.map((template) => (
          <li key={template.id}>
            <button type="button" onClick={() => onChoose(template.id, recordId)}>
              <strong>{template.name}</strong>
              <small>{template.builtin ? "内置模板" : "自定义模板"}</small>
              {template.id === settings.defaultPromptOptimizationTemplateId ? <Check size={14} aria-label="默认模板" /> : null}
            </button>
          </li>
        ))}
      </ul>
    </div>
  );
}

export function PromptBox({ prompt, limit, family, hint, settings, optimizingTemplate, onPrompt, onImportDocuments, onDrop, onOptimize }: PromptBoxProps) {
  const control = optimizeControl(settings, optimizingTemplate);
  const [menuOpen, setMenuOpen] = useState(false);
  const menuRef = useRef<HTMLDivElement>(null);
  useDismissal(menuOpen, menuRef, () => setMenuOpen(false), { escape: true });
  const running = optimizingTemplate !== null;
  return (
    <div className="vl-create__prompt" onDragOver={(event) => event.preventDefault()} onDrop={onDrop}>
      <div className="vl-create__prompt-head">
        <span>视频描述</span>
        <div className="vl-create__prompt-tools">
          <button type="button" className="vl-button vl-button--quiet" onClick={onImportDocuments}>
            <FileText size={15} aria-hidden="true" /> 导入文档
          </button>
          <div className="vl-create__optimize" ref={menuRef}>
            <button
              type="button"
              className="vl-button"
              title={control.title}
              disabled={control.disabled}
              aria-expanded={menuOpen}
              onClick={() => setMenuOpen((open) => !open)}
            >
              {control.running ? <Loader2 size={15} className="vl-spin" aria-hidden="true" /> : <Sparkles size={15} aria-hidden="true" />}
              {control.label}
            </button>
            {menuOpen && !control.disabled ? (
              <OptimizeMenu
                settings={settings}
                onChoose={(templateId, recordId) => {
                  setMenuOpen(false);
                  onOptimize(templateId, recordId);
                }}
              />
            ) : null}
          </div>
        </div>
      </div>
      <textarea
        className="vl-textarea vl-create__prompt-text"
        aria-label="视频描述"
        value={prompt}
        readOnly={running}
        title={running ? "提示词优化进行中，完成后可继续编辑" : undefined}
        onChange={(event) => {
          const text = event.target.value;
          // The field refuses what goes past the limit; a shorter edit of an overlong text is still taken.
          if (codePointLength(text) <= limit || codePointLength(text) < codePointLength(prompt)) onPrompt(text);
        }}
      />
      <div className="vl-create__prompt-foot">
        <span className="vl-create__hint" role="status">
          {hint ?? ""}
        </span>
        <span className="vl-create__counter">{promptCounter(prompt, family)}</span>
      </div>
    </div>
  );
}
