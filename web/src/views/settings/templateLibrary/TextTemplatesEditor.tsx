// The single-text categories: one text area per template, built-in texts hidden, lengths limited in code
// points.

import type { AppSettings } from "../../../bridge/settingsRecords";
import { firstCodePoints, trimText } from "../../../lib/text";
import type { SingleTextField, SingleTextKey } from "./templateCategories";
import {
  HIDDEN_BUILTIN_NOTE,
  HIDDEN_BUILTIN_PLACEHOLDER,
  hidesBuiltinText,
  isBuiltinText,
  shownText,
  typedText,
} from "./templateEdits";

const BUILTIN_PROMPT_NOTE = "当前使用内置提示词，内容已隐藏。";
const LAYER_AI_PLACEHOLDER = "留空使用内置提示词；输入内容可替换此操作的编辑规则";

const VARIABLES: Partial<Record<SingleTextKey, string[]>> = {
  videoReverseVisualPromptTemplate: ["{{index}}", "{{total}}", "{{timestamp}}"],
  videoReverseRewritePromptTemplate: ["{{visual_prompts}}", "{{transcript}}"],
};

const OVERRIDE_PLACEHOLDERS: Partial<Record<SingleTextKey, string>> = {
  semanticLayerPromptTemplate: "内置提示词已隐藏；输入内容可替换图层编辑自动抠图的提示词",
  detailPagePromptTemplate: "内置提示词已隐藏；输入内容可覆盖一键详情页提示词",
};

function fieldTexts(key: SingleTextKey, value: string): { placeholder: string; note: string } {
  if (hidesBuiltinText(key)) {
    const variables = VARIABLES[key];
    if (isBuiltinText(key, value)) return { placeholder: HIDDEN_BUILTIN_PLACEHOLDER, note: HIDDEN_BUILTIN_NOTE };
    const named = variables ? `可用变量：${variables.join("、")}` : "";
    return { placeholder: named, note: variables ? `当前使用自定义模板。${named}` : "当前使用自定义模板。" };
  }
  const override = OVERRIDE_PLACEHOLDERS[key];
  if (override) {
    return { placeholder: override, note: trimText(value) ? "当前使用自定义提示词。" : BUILTIN_PROMPT_NOTE };
  }
  return { placeholder: LAYER_AI_PLACEHOLDER, note: "" };
}

export function TextTemplatesEditor(props: {
  fields: readonly SingleTextField[];
  draft: AppSettings;
  disabled: boolean;
  change(changes: Partial<AppSettings>): void;
}) {
  const layerAi = props.fields.length > 1;
  return (
    <div className="vl-text-templates">
      {layerAi ? (
        <p className="vl-note">图1为原图，图2为白色可编辑、黑色保留的区域图，涂鸦生成另有图3作为引导。用户描述和区域约束由系统自动追加。</p>
      ) : null}
      {props.fields.map(({ key, label, maxCodePoints }) => {
        const value = props.draft[key];
        const { placeholder, note } = fieldTexts(key, value);
        return (
          <label key={key} className="vl-field">
            {label ? <span>{label}</span> : null}
            <textarea
              className="vl-textarea vl-textarea--tall"
              aria-label={label ?? key}
              value={shownText(key, value)}
              placeholder={placeholder}
              disabled={props.disabled}
              onChange={(event) => props.change({ [key]: typedText(key, firstCodePoints(event.target.value, maxCodePoints)) })}
            />
            {note ? <p className="vl-note">{note}</p> : null}
          </label>
        );
      })}
    </div>
  );
}
