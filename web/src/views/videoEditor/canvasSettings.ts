// The canvas and frame-rate settings of a cut: presets, the checks of the dialog, the ratio lock, and applying
// a new frame rate, which moves every clip time onto the new frames.

import { evenSide, MAX_SIDE, MIN_SIDE, roundToFrame, type FitMode, type VideoEditProject } from "./editorProject";

export interface RatioPreset {
  ratio: [number, number];
  label: string;
  width: number;
  height: number;
}

export const RATIO_PRESETS: readonly RatioPreset[] = [
  { ratio: [16, 9], label: "横屏", width: 1920, height: 1080 },
  { ratio: [9, 16], label: "竖屏", width: 1080, height: 1920 },
  { ratio: [1, 1], label: "方形", width: 1080, height: 1080 },
  { ratio: [4, 3], label: "标准", width: 1440, height: 1080 },
  { ratio: [3, 4], label: "竖版", width: 1080, height: 1440 },
  { ratio: [21, 9], label: "超宽", width: 2560, height: 1080 },
];

export const FRAME_RATE_CHOICES = [24, 25, 30, 50, 60] as const;

export const SIDE_OUT_OF_RANGE = "宽度和高度需要在 64–7680 像素之间。";
export const FRAME_RATE_OUT_OF_RANGE = "帧率需要在 1–120 fps 之间。";
export const BAD_CUSTOM_RATIO = "自定义比例必须是大于 0 的数字。";
export const NO_SIZED_VIDEO = "请先选中一个可读取尺寸的视频素材。";

export interface CanvasSettings {
  width: number;
  height: number;
  frameRate: number;
  fitMode: FitMode;
}

export function canvasSettingsError(settings: CanvasSettings, ratio: [number, number]): string | null {
  const sideOk = (side: number) => Number.isFinite(side) && side >= MIN_SIDE && side <= MAX_SIDE;
  if (!sideOk(settings.width) || !sideOk(settings.height)) return SIDE_OUT_OF_RANGE;
  if (!Number.isFinite(settings.frameRate) || settings.frameRate < 1 || settings.frameRate > 120) {
    return FRAME_RATE_OUT_OF_RANGE;
  }
  if (!ratio.every((part) => Number.isFinite(part) && part > 0)) return BAD_CUSTOM_RATIO;
  return null;
}

const gcd = (a: number, b: number): number => (b === 0 ? a : gcd(b, a % b));

export function ratioOf(width: number, height: number): [number, number] {
  const w = Math.round(width);
  const h = Math.round(height);
  if (w <= 0 || h <= 0) return [w, h];
  const divisor = gcd(w, h);
  return [w / divisor, h / divisor];
}

// With the ratio locked, the side not being edited follows from the ratio, even and in range.
export function lockedSide(edited: number, ratio: [number, number], editing: "width" | "height"): number {
  const [across, down] = ratio;
  const other = editing === "width" ? (edited * down) / across : (edited * across) / down;
  return evenSide(Math.round(other / 2) * 2, editing === "width" ? 1080 : 1920);
}

export function applyCanvasSettings(
  project: VideoEditProject,
  settings: CanvasSettings,
  playhead: number,
): { project: VideoEditProject; playhead: number } {
  const fps = Math.round(settings.frameRate);
  const frame = (time: number) => roundToFrame(time, fps);
  return {
    project: {
      ...project,
      width: evenSide(settings.width, project.width),
      height: evenSide(settings.height, project.height),
      frameRate: fps,
      fitMode: settings.fitMode,
      assets: project.assets.map((asset) => ({ ...asset, frameRate: fps })),
      clips: project.clips.map((clip) => {
        const sourceStart = frame(clip.sourceStart);
        return {
          ...clip,
          timelineStart: frame(clip.timelineStart),
          sourceStart,
          sourceEnd: Math.max(frame(clip.sourceEnd), sourceStart + 1 / fps),
        };
      }),
    },
    playhead: frame(playhead),
  };
}

export function canvasUpdatedText(project: Pick<VideoEditProject, "width" | "height" | "frameRate" | "fitMode">): string {
  const fit = project.fitMode === "cover" ? "裁切填满" : "完整显示";
  return `${project.width}×${project.height} · ${project.frameRate} fps · ${fit}`;
}

// "适配选中素材": the selected clip's video, else the one being previewed, else the first video with a size.
export function fittingSize(
  project: VideoEditProject,
  selectedClipId: string | null,
  previewClipId: string | null,
): { width: number; height: number } | null {
  const sized = (assetId: string | undefined) => {
    const asset = project.assets.find((a) => a.id === assetId);
    return asset && asset.reference.kind === "video" && asset.width && asset.height
      ? { width: asset.width, height: asset.height }
      : null;
  };
  const assetOfClip = (id: string | null) => project.clips.find((clip) => clip.id === id)?.assetId;
  return (
    sized(assetOfClip(selectedClipId)) ??
    sized(assetOfClip(previewClipId)) ??
    project.assets.map((asset) => sized(asset.id)).find((size) => size !== null) ??
    null
  );
}
