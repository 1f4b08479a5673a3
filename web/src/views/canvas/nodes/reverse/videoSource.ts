// The video a reverse node works on: one loaded straight into the node wins, else the first video an incoming
// link brings (a media node's first video, or a video output node's result).

import type { MediaReference } from "../../../../bridge/workRecords";
import type { CanvasNode, CanvasProject } from "../../board/boardRecords";
import { upstreamNodes } from "../../board/nodeInputs";

export interface VideoSource {
  reference: MediaReference;
  origin: "direct" | "upstream";
}

export const SOURCE_LABELS: Record<VideoSource["origin"], string> = { direct: "直接加载 · 优先使用", upstream: "来自上游连线" };

const isVideo = (reference: MediaReference | undefined): reference is MediaReference => reference?.kind === "video" && reference.path !== "";

export function directVideo(node: CanvasNode): MediaReference | undefined {
  return (node.references ?? []).find(isVideo);
}

export function reverseVideoSource(project: CanvasProject, node: CanvasNode): VideoSource | null {
  const direct = directVideo(node);
  if (direct) return { reference: direct, origin: "direct" };
  for (const upstream of upstreamNodes(project, node)) {
    const found =
      upstream.kind === "media" ? (upstream.references ?? []).find(isVideo) : upstream.kind === "result" && isVideo(upstream.resultOutput) ? upstream.resultOutput : undefined;
    if (found) return { reference: found, origin: "upstream" };
  }
  return null;
}

// Videos the program reads; the node takes the first of a drop and refuses a drop without one.
const VIDEO_FILE = /\.(mp4|mov|m4v)$/i;

export const DROP_REFUSAL = { title: "请拖入 MP4 视频", message: "视频反推节点只接收视频文件，图片仍可拖入图像节点。" } as const;

export function droppedVideoPath(paths: readonly string[]): string | null {
  return paths.find((path) => VIDEO_FILE.test(path)) ?? null;
}
