// Edits of the whole draft that the create page makes: a parameter change with the roles it implies, a mode
// switch, the text of prompt documents, and the state of the prompt optimisation control.

import type { AppSettings } from "../../bridge/settingsRecords";
import type { GenerationDraft, PromptDocuments } from "../../bridge/workRecords";
import { firstCodePoints } from "../../lib/text";
import { featurePool, featureRecords, isCustomMode } from "../../state/settings/pools";
import { changedParameters, type ParameterChange, type PoolEntry } from "./parameters";
import { codePointLength } from "./precheck";
import { withRoles, type Refusal } from "./references";

export function withParameters(draft: GenerationDraft, change: ParameterChange, pool: readonly PoolEntry[]): GenerationDraft {
  const parameters = changedParameters(draft.parameters, change, pool);
  const references = parameters.mode === draft.parameters.mode ? draft.references : withRoles(draft.references, parameters.mode);
  return { ...draft, parameters, references };
}

export const MODE_SWITCH_REFUSAL: Refusal = { title: "素材正在后台处理", message: "处理完成后再切换创作方式，避免丢失素材关联。" };

// Another mode starts with no references; while one of them is being processed the switch would lose its result.
export function switchedMode(
  draft: GenerationDraft,
  mode: string,
  pool: readonly PoolEntry[],
  processingIds: readonly string[],
): GenerationDraft | Refusal {
  if (mode === draft.parameters.mode) return draft;
  if (draft.references.some((reference) => processingIds.includes(reference.id))) return MODE_SWITCH_REFUSAL;
  return withParameters({ ...draft, references: [] }, { mode }, pool);
}

export const isRefusal = (value: GenerationDraft | Refusal): value is Refusal => "title" in value && "message" in value;

// ---- prompt documents ----

export const PROMPT_DOCUMENT_EXTENSIONS = ["txt", "docx", "pdf", "xls", "xlsx", "xlsm", "xlsb"];

export function isPromptDocument(fileName: string): boolean {
  const dot = fileName.lastIndexOf(".");
  return dot > 0 && PROMPT_DOCUMENT_EXTENSIONS.includes(fileName.slice(dot + 1).toLowerCase());
}

export const OPTIMIZING_REFUSAL: Refusal = { title: "提示词优化中", message: "优化完成后才能继续导入或修改提示词。" };

export interface DocumentImport {
  prompt: string;
  notice: { title: string; message: string };
}

// The documents' text goes after a blank line, and the prompt keeps its limit.
export function withDocumentText(prompt: string, documents: PromptDocuments, limit: number): DocumentImport {
  const joined = prompt ? `${prompt}\n\n${documents.text}` : documents.text;
  const cut = codePointLength(joined) > limit;
  const names = documents.fileNames.join("、");
  const truncated = cut || documents.truncated;
  return {
    prompt: cut ? firstCodePoints(joined, limit) : joined,
    notice: {
      title: "提示词文档已导入",
      message: `已读取 ${names}${truncated ? "，超出长度的内容已截断。" : "。"}`,
    },
  };
}

// ---- prompt optimisation control ----

export const OPTIMIZE_FEATURE = "text.optimize.video";

export interface OptimizeControl {
  disabled: boolean;
  title: string;
  label: string;
  running: boolean;
}

export function optimizeControl(settings: AppSettings, runningTemplateName: string | null): OptimizeControl {
  if (runningTemplateName !== null) {
    return { disabled: true, title: "选择优化模板", label: `正在优化 · ${runningTemplateName}`, running: true };
  }
  const idle = { label: "智能优化", running: false };
  if (settings.promptOptimizationTemplates.length === 0) {
    return { ...idle, disabled: true, title: "请先在设置中新增模板，或等待管理员分配" };
  }
  if (featureRecords(settings, OPTIMIZE_FEATURE).length === 0) {
    return { ...idle, disabled: true, title: "请先在设置的模型池中配置视频提示词优化模型" };
  }
  return { ...idle, disabled: false, title: "选择优化模板" };
}

// The record the menu starts with: the managed channel's one record, else the pool's default, else the first.
export function preselectedOptimizeRecord(settings: AppSettings): string {
  const records = featureRecords(settings, OPTIMIZE_FEATURE);
  if (!isCustomMode(settings)) return records[0]?.id ?? "";
  const { defaultModelId } = featurePool(settings, OPTIMIZE_FEATURE);
  return (records.find((record) => record.id === defaultModelId) ?? records[0])?.id ?? "";
}
