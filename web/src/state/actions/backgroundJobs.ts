// Longer work that runs in the background while the user goes on: processing a reference image and optimising
// the draft's prompt. Each reports only through notices, and its result is applied only if it still fits.

import { processReferenceImage } from "../../bridge/commands/images";
import { optimizePrompt } from "../../bridge/commands/text";
import type { ImageExpansionOptions, MediaReference } from "../../bridge/workRecords";
import { errorText } from "../../lib/errorText";
import type { AppRuntime } from "../runtime";
import { allServices } from "../settings/lookup";
import { featureBinding, type FeatureBinding } from "../settings/pools";
import { trimText } from "../../lib/text";
import { missingKeyMessage } from "./submission";

export interface ImagePreset {
  name?: string;
  prompt: string;
  // The prompt the works library keeps; absent, the program keeps the prompt it sent.
  archivePrompt?: string;
}

export interface ImageProcessingOptions {
  expansion?: ImageExpansionOptions;
  modelRecordId?: string;
  // Takes the result over instead of the draft; true when it did. An exception counts as false.
  onProcessed?: (result: MediaReference) => boolean;
  completionMessage?: string;
  references?: MediaReference[];
}

const DEFAULT_PRESET_NAME = "图片处理";

function serviceNameOf(rt: AppRuntime, binding: FeatureBinding): string | undefined {
  return allServices(rt.state().settings).find((profile) => profile.id === binding.serviceId)?.name;
}

function acceptedBy(onProcessed: ImageProcessingOptions["onProcessed"], result: MediaReference): boolean {
  if (!onProcessed) return false;
  try {
    return onProcessed(result) === true;
  } catch (error) {
    console.error("Image processing result handler failed:", error);
    return false;
  }
}

export function backgroundJobActions(rt: AppRuntime) {
  // The token of each reference's running job; a stopped or replaced job no longer matches.
  const imageJobTokens = new Map<string, string>();

  const endImageJob = (referenceId: string, token: string) => {
    if (imageJobTokens.get(referenceId) !== token) return;
    imageJobTokens.delete(referenceId);
    rt.store.set((s) => {
      const { [referenceId]: _ended, ...rest } = s.imageProcessingJobs;
      return { imageProcessingJobs: rest };
    });
  };

  const finishImageJob = (reference: MediaReference, result: MediaReference, name: string, options: ImageProcessingOptions) => {
    if (acceptedBy(options.onProcessed, result)) {
      rt.notify("success", "图片处理完成", options.completionMessage || `“${name}”结果已创建为新的图片素材。`);
      return;
    }
    const inDraft = rt.state().draft.references.some((entry) => entry.id === reference.id);
    if (!inDraft) {
      rt.notify("info", "图片处理完成", "原素材已不在当前创作区，处理结果已保存在本地输出目录。");
      return;
    }
    rt.store.set((s) => ({
      draft: { ...s.draft, references: s.draft.references.map((entry) => (entry.id === reference.id ? result : entry)) },
    }));
    rt.notify("success", "图片处理完成", `已使用“${name}”替换原素材，可随时撤回。`);
  };

  return {
    startImageProcessing: (
      reference: MediaReference,
      preset: ImagePreset,
      size: string,
      resolution: string,
      options: ImageProcessingOptions = {},
    ): boolean => {
      if (imageJobTokens.has(reference.id)) {
        rt.notify("info", "图片正在处理", "该素材已有一个后台图像任务，请等待完成。");
        return false;
      }
      const expansion = options.expansion !== undefined;
      const binding = featureBinding(rt.state().settings, expansion ? "image.expand" : "image.process", options.modelRecordId);
      if (!binding) {
        rt.notify(
          "info",
          "模型池为空",
          expansion ? "请先在设置的模型分配中为“扩图”添加模型。" : "请先在设置的模型池中为“图片处理预置”添加模型。",
        );
        return false;
      }
      if (!binding.keyConfigured) {
        rt.notify("info", "服务密钥未配置", missingKeyMessage(serviceNameOf(rt, binding), "当前图像服务"));
        return false;
      }

      const token = rt.env.randomId();
      const name = preset.name || DEFAULT_PRESET_NAME;
      imageJobTokens.set(reference.id, token);
      rt.store.set((s) => ({
        imageProcessingJobs: {
          ...s.imageProcessingJobs,
          [reference.id]: { referenceId: reference.id, presetName: name, startedAt: rt.env.now().toISOString() },
        },
      }));
      rt.notify("info", "图片处理已转入后台", "可以关闭窗口或切换页面，任务会继续运行。");

      void processReferenceImage({
        reference,
        prompt: preset.prompt,
        size,
        resolution,
        model: binding.modelId,
        modelRecordId: binding.recordId,
        expansion: options.expansion,
        archivePrompt: preset.archivePrompt,
        references: options.references,
      })
        .then(
          (result) => {
            if (imageJobTokens.get(reference.id) === token) finishImageJob(reference, result, name, options);
          },
          (error) => {
            if (imageJobTokens.get(reference.id) === token) rt.notify("error", "图片处理失败", errorText(error));
          },
        )
        .finally(() => endImageJob(reference.id, token));
      return true;
    },

    // The results of these references' jobs are ignored when they come.
    stopImageProcessing: (referenceIds: readonly string[]): void => {
      for (const id of referenceIds) {
        const token = imageJobTokens.get(id);
        if (token !== undefined) endImageJob(id, token);
      }
    },

    startPromptOptimization: (templateId: string, modelRecordId?: string): boolean => {
      const { settings, draft, promptOptimizationJob } = rt.state();
      if (promptOptimizationJob) {
        rt.notify("info", "提示词正在优化", "当前后台优化任务完成后即可再次发起。");
        return false;
      }
      const sourcePrompt = draft.prompt;
      if (!trimText(sourcePrompt)) {
        rt.notify("info", "先写一点想法", "输入一句简短描述后再进行优化。");
        return false;
      }
      const template = settings.promptOptimizationTemplates.find((entry) => entry.id === templateId);
      if (!template) {
        rt.notify("error", "找不到优化模板", "请前往设置检查提示词优化模板配置。");
        return false;
      }
      const binding = featureBinding(settings, "text.optimize.video", modelRecordId);
      if (!binding) {
        rt.notify("info", "提示词优化模型池为空", "请先在设置的模型池中为“视频提示词优化”添加模型。");
        return false;
      }
      if (!binding.keyConfigured) {
        rt.notify("info", "服务密钥未配置", missingKeyMessage(serviceNameOf(rt, binding), "当前对话服务"));
        return false;
      }

      const job = {
        id: rt.env.randomId(),
        templateId: template.id,
        templateName: template.name,
        sourcePrompt,
        startedAt: rt.env.now().toISOString(),
      };
      rt.store.set({ promptOptimizationJob: job });
      rt.notify("info", "提示词优化已转入后台", "可以切换页面，优化任务会继续运行。");

      void optimizePrompt({
        prompt: sourcePrompt,
        templateContent: template.content,
        templateName: template.name,
        settings,
        modelRecordId: binding.recordId,
        optimizationKind: "video",
      })
        .then(
          (optimized) => {
            if (rt.state().draft.prompt !== sourcePrompt) {
              rt.notify("info", "提示词优化完成", "检测到原提示词已被修改，本次结果未覆盖当前内容。");
              return;
            }
            rt.store.set((s) => (s.draft.prompt === sourcePrompt ? { draft: { ...s.draft, prompt: optimized } } : {}));
            rt.notify("success", "提示词优化完成", `已使用“${template.name}”更新视频描述。`);
          },
          (error) => rt.notify("error", "AI 优化失败", errorText(error)),
        )
        .finally(() => rt.store.set((s) => (s.promptOptimizationJob?.id === job.id ? { promptOptimizationJob: null } : {})));
      return true;
    },
  };
}
