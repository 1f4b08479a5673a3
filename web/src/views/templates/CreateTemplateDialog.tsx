// "创建提示词模板": a template saved only on this device. The form keeps its content when the save fails.

import { useState } from "react";
import { useApp } from "../../state/AppProvider";
import { errorText } from "../../lib/errorText";
import { ModalFrame } from "../../ui/ModalFrame";
import { EMPTY_FORM, TEMPLATE_CATEGORIES, templateFromForm, type TemplateForm } from "./templateView";
import { Select } from "../../ui/Select";

export function CreateTemplateDialog({ onClose }: { onClose(): void }) {
  const { saveTemplate, notify } = useApp();
  const [form, setForm] = useState<TemplateForm>(EMPTY_FORM);
  const [saving, setSaving] = useState(false);
  const set = (changes: Partial<TemplateForm>) => setForm((current) => ({ ...current, ...changes }));

  const save = async () => {
    const template = templateFromForm(form, crypto.randomUUID());
    if (!template) {
      notify("info", "内容不完整", "请填写模板名称和提示词。");
      return;
    }
    setSaving(true);
    try {
      await saveTemplate(template);
      setForm(EMPTY_FORM);
      onClose();
    } catch (error) {
      // The dialog stays open with what was typed; the container has no notice for this failure.
      console.warn("Unable to save the prompt template:", errorText(error));
      setSaving(false);
    }
  };

  return (
    <ModalFrame closeLabel="关闭" label="创建提示词模板" onClose={onClose} closable={!saving}>
      <h2 className="vl-modal__title">创建提示词模板</h2>
      <p className="vl-modal__text">模板只保存在当前设备上。</p>
      <label className="vl-field">
        <span>模板名称</span>
        <input className="vl-input" value={form.name} placeholder="例如：珠宝微距广告" onChange={(e) => set({ name: e.target.value })} />
      </label>
      <label className="vl-field">
        <span>分类</span>
        <Select value={form.category} onChange={(value) => set({ category: value })}>
          {TEMPLATE_CATEGORIES.map((category) => (
            <option key={category} value={category}>
              {category}
            </option>
          ))}
        </Select>
      </label>
      <label className="vl-field">
        <span>简短说明</span>
        <input
          className="vl-input"
          value={form.description}
          placeholder="这个模板适合什么场景？"
          onChange={(e) => set({ description: e.target.value })}
        />
      </label>
      <label className="vl-field">
        <span>提示词</span>
        <textarea
          className="vl-textarea"
          value={form.prompt}
          placeholder="写下完整的镜头、动作、光线与风格描述…"
          onChange={(e) => set({ prompt: e.target.value })}
        />
      </label>
      <div className="vl-modal__actions">
        <button type="button" className="vl-button" onClick={onClose} disabled={saving}>
          取消
        </button>
        <button type="button" className="vl-button vl-button--primary" onClick={() => void save()} disabled={saving}>
          保存模板
        </button>
      </div>
    </ModalFrame>
  );
}
