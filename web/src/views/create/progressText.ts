// What the generate button and the status card say while a submission prepares, uploads and posts its
// references.

import type { UploadProgress } from "../../bridge/workRecords";

export const IDLE_BUTTON = "开始生成";

export function generateButtonText(active: boolean, progress: UploadProgress | null): string {
  if (!active) return IDLE_BUTTON;
  const counter = progress ? `${progress.index}/${progress.total}` : "";
  switch (progress?.stage) {
    case "preparing":
      return `正在处理素材 ${counter}`;
    case "uploading":
      return `正在上传素材 ${counter}`;
    case "retrying":
      return `正在重试上传 ${counter}`;
    default:
      return "正在创建任务…";
  }
}

const MIB = 1_048_576;

export function sizeText(bytes: number): string {
  if (bytes < MIB) return `${Math.max(1, Math.round(bytes / 1024))} KB`;
  return `${(bytes / MIB).toFixed(1)} MB`;
}

export interface StatusCard {
  title: string;
  detail: string;
}

// Shown only for a submission that has files to send.
export function uploadStatusCard(active: boolean, progress: UploadProgress | null): StatusCard | null {
  if (!active || !progress || progress.total <= 0) return null;
  const title = progress.stage === "submitting" ? "素材上传完成" : progress.fileName;
  let detail: string;
  if (progress.stage === "preparing") detail = "正在分析尺寸与细节保护规则…";
  else if (progress.stage === "submitting") detail = "正在创建生成任务 · 可切换页面";
  else if (progress.optimized) detail = `${sizeText(progress.originalSize)} → ${sizeText(progress.uploadSize)} · 原图未修改 · 可切换页面`;
  else detail = `${sizeText(progress.uploadSize)} · 按原图上传 · 可切换页面`;
  return { title, detail };
}
