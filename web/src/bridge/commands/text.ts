// Text models: dialogue transcription, frame and image reverse analysis, script rewrite, prompt optimisation.

import { call, definedMembers, requireDesktop } from "../pageCommands";
import type { AppSettings } from "../settingsRecords";
import type { ReverseFrameAnalysisResult, ReverseFrameInput } from "../workRecords";

export async function transcribeVideoDialogue(videoPath: string, speechModel: string, modelRecordId?: string) {
  requireDesktop("台词识别需要使用桌面安装版，以便读取本地视频和本地 AI 配置。");
  return call<string>("transcribe_video_dialogue", definedMembers({ videoPath, speechModel, modelRecordId }));
}

export interface FrameAnalysisRequest {
  frame: ReverseFrameInput;
  frameIndex: number;
  visualModel: string;
  promptTemplate: string;
  modelRecordId?: string;
}

export async function analyzeVideoReverseFrame(request: FrameAnalysisRequest & { total: number }) {
  requireDesktop("画面反推需要使用桌面安装版，以便读取本地截图和本地 AI 配置。");
  const { frame, frameIndex, total, visualModel, promptTemplate, modelRecordId } = request;
  return call<ReverseFrameAnalysisResult>(
    "analyze_video_reverse_frame",
    definedMembers({ frame, frameIndex, total, visualModel, promptTemplate, modelRecordId }),
  );
}

export function analyzeImageReverse(request: FrameAnalysisRequest): Promise<ReverseFrameAnalysisResult> {
  const { frame, frameIndex, visualModel, promptTemplate, modelRecordId } = request;
  return call<ReverseFrameAnalysisResult>(
    "analyze_image_reverse",
    definedMembers({ frame, frameIndex, visualModel, promptTemplate, modelRecordId }),
  );
}

export interface ScriptRewriteRequest {
  transcript: string;
  visualPrompts: string[];
  rewriteModel: string;
  promptTemplate: string;
  modelRecordId?: string;
}

export async function rewriteVideoReverseScript(request: ScriptRewriteRequest): Promise<string> {
  requireDesktop("脚本重写需要使用桌面安装版和本地 AI 配置。");
  const { transcript, visualPrompts, rewriteModel, promptTemplate, modelRecordId } = request;
  return call<string>(
    "rewrite_video_reverse_script",
    definedMembers({ transcript, visualPrompts, rewriteModel, promptTemplate, modelRecordId }),
  );
}

export interface PromptOptimizationRequest {
  prompt: string;
  templateContent: string;
  templateName?: string;
  settings: AppSettings;
  modelRecordId?: string;
  optimizationKind?: "video" | "image";
}

export function optimizePrompt(request: PromptOptimizationRequest): Promise<string> {
  return call<string>(
    "optimize_prompt",
    definedMembers({
      prompt: request.prompt,
      templateContent: request.templateContent,
      templateName: request.templateName ?? "",
      settings: request.settings,
      modelRecordId: request.modelRecordId,
      optimizationKind: request.optimizationKind ?? "video",
    }),
  );
}
