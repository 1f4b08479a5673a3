// A prompt node's optimisation before and after the command: the text it sends (its own words, the prompt
// nodes feeding it, or both), the refusals in order, the write-back that keeps a user's edit, and the undo.

import type { PromptOptimizationTemplate } from "../../../../bridge/settingsRecords";
import { boardOf, type CanvasNode, type CanvasProject, type PromptItem } from "../../board/boardRecords";
import { promptItemTitle, promptNodeText, upstreamNodes } from "../../board/nodeInputs";

export interface PromptUndo {
  prompt: string;
  promptItems: PromptItem[];
  action: "optimize" | "split";
}

// The node's own prompt, else its non-blank items as titled blocks; never what feeds it.
export function ownPromptText(node: CanvasNode): string {
  const own = (node.prompt ?? "").trim();
  if (own) return own;
  return (node.promptItems ?? [])
    .map((item, index) => ({ title: promptItemTitle(item, index), content: item.content.trim() }))
    .filter((item) => item.content !== "")
    .map((item) => `【${item.title}】\n${item.content}`)
    .join("\n\n");
}

export function optimizationSourceText(project: CanvasProject, node: CanvasNode): string {
  const own = ownPromptText(node);
  const seen = new Set([node.id]);
  const texts = upstreamNodes(project, node)
    .filter((entry) => entry.kind === "prompt" && !seen.has(entry.id))
    .map((entry) => promptNodeText(project, entry, seen));
  const upstream = [...new Set(texts.filter((text) => text !== ""))];
  if (upstream.length === 0) return own;
  if (!own) return upstream.join("\n\n");
  return `上游提示词版本：\n${upstream.join("\n\n")}\n\n当前节点的补充要求：\n${own}`;
}

export interface OptimizationChoice {
  record: { recordId: string; modelId: string; hasKey: boolean } | null;
}

export interface BoardTemplates {
  templates: PromptOptimizationTemplate[];
  defaultId: string;
  feature: "text.optimize.image" | "text.optimize.video";
  kind: "image" | "video";
}

export function boardTemplates(
  settings: {
    promptOptimizationTemplates: PromptOptimizationTemplate[];
    defaultPromptOptimizationTemplateId: string;
    imagePromptOptimizationTemplates: PromptOptimizationTemplate[];
    defaultImagePromptOptimizationTemplateId: string;
  },
  node: CanvasNode,
): BoardTemplates {
  return boardOf(node) === "image"
    ? {
        templates: settings.imagePromptOptimizationTemplates,
        defaultId: settings.defaultImagePromptOptimizationTemplateId,
        feature: "text.optimize.image",
        kind: "image",
      }
    : {
        templates: settings.promptOptimizationTemplates,
        defaultId: settings.defaultPromptOptimizationTemplateId,
        feature: "text.optimize.video",
        kind: "video",
      };
}

export interface Notice {
  title: string;
  message: string;
}

export type OptimizationStart =
  | { ok: true; text: string; template: PromptOptimizationTemplate; recordId: string; modelId: string }
  | { ok: false; notice: Notice };

export function planOptimization(
  project: CanvasProject,
  node: CanvasNode,
  board: BoardTemplates,
  templateId: string,
  choice: OptimizationChoice,
): OptimizationStart {
  const image = board.kind === "image";
  const text = optimizationSourceText(project, node);
  if (!text) {
    return {
      ok: false,
      notice: {
        title: image ? "先写一点文本" : "先写一点提示词",
        message: `填写${image ? "图像描述" : "视频创意"}，或从上游文本节点连线后即可智能优化。`,
      },
    };
  }
  const template = board.templates.find((entry) => entry.id === templateId);
  if (!template) return { ok: false, notice: { title: "找不到优化模板", message: "请前往设置检查提示词优化模板。" } };
  if (!choice.record) {
    return {
      ok: false,
      notice: { title: image ? "图像提示词优化模型池为空" : "视频提示词优化模型池为空", message: "请先在设置的对应模型池中添加模型。" },
    };
  }
  if (!choice.record.hasKey) {
    return {
      ok: false,
      notice: { title: "服务密钥未配置", message: `请先为当前${image ? "图像" : "视频"}提示词优化模型绑定的服务保存 API Key。` },
    };
  }
  return { ok: true, text, template, recordId: choice.record.recordId, modelId: choice.record.modelId };
}

// The answer replaces the node's words only while its prompt is still what it was when the run began.
export function withOptimizedPrompt(node: CanvasNode, promptAtStart: string, answer: string, recordId: string): CanvasNode {
  const prompt = node.prompt ?? "";
  if (prompt !== promptAtStart) return node;
  const promptUndo: PromptUndo = { prompt, promptItems: (node.promptItems ?? []).map((item) => ({ ...item })), action: "optimize" };
  return { ...node, prompt: answer, promptItems: [], promptOptimizationModelRecordId: recordId, promptUndo };
}

export function storedUndo(node: CanvasNode): PromptUndo | null {
  const undo = node.promptUndo as Partial<PromptUndo> | undefined;
  if (!undo || typeof undo !== "object" || typeof undo.prompt !== "string") return null;
  return {
    prompt: undo.prompt,
    promptItems: Array.isArray(undo.promptItems) ? undo.promptItems : [],
    action: undo.action === "split" ? "split" : "optimize",
  };
}

export function undoTitle(node: CanvasNode): string {
  const undo = storedUndo(node);
  if (!undo) return "暂无可回退的记录";
  return undo.action === "split" ? "回退到拆分前" : "回退到本次智能优化前";
}

export type UndoResult = { node: CanvasNode; notice: Notice } | null;

export function undoPrompt(node: CanvasNode): UndoResult {
  const undo = storedUndo(node);
  if (!undo) return null;
  const { promptUndo: _dropped, ...rest } = node;
  return {
    node: { ...rest, prompt: undo.prompt, promptItems: undo.promptItems },
    notice: {
      title: "已回退提示词",
      message: undo.action === "split" ? "已恢复拆分前的提示词内容。" : "已恢复到本次智能优化之前的内容，可以继续修改或重新优化。",
    },
  };
}
