// The video-edit project record: its shape, the normalisation every read goes through, the merge of the page's
// copy with the program's, and the values derived from it (lengths, ends, the project's duration, frame times).

import type { MediaReference } from "../../bridge/workRecords";

export type TrackKind = "video" | "audio";
export type FitMode = "contain" | "cover";

export interface EditorAsset {
  id: string;
  reference: MediaReference;
  duration: number;
  width?: number;
  height?: number;
  frameRate: number;
  createdAt: string;
}

export interface EditorTrack {
  id: string;
  kind: TrackKind;
  name: string;
  locked: boolean;
  muted: boolean;
  hidden: boolean;
}

export interface EditorClip {
  id: string;
  assetId: string;
  trackId: string;
  name: string;
  timelineStart: number;
  sourceStart: number;
  sourceEnd: number;
  playbackRate: number;
  volume: number;
  linkedClipId?: string;
}

export interface VideoEditProject {
  id: string;
  name: string;
  frameRate: number;
  width: number;
  height: number;
  fitMode: FitMode;
  assets: EditorAsset[];
  tracks: EditorTrack[];
  clips: EditorClip[];
  canvasProjectId?: string;
  createdAt: string;
  updatedAt: string;
}

export const UNTITLED_PROJECT = "未命名剪辑";
export const DEFAULT_FRAME_RATE = 30;
export const MIN_SIDE = 64;
export const MAX_SIDE = 7680;
export const MIN_RATE = 0.1;
export const MAX_RATE = 8;

export type MakeId = () => string;
export const randomId: MakeId = () => crypto.randomUUID();

function finite(value: unknown): value is number {
  return typeof value === "number" && Number.isFinite(value);
}

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

// Sides are whole, in range and even (an odd side is raised by one, never past the largest).
export function evenSide(value: unknown, fallback: number): number {
  const side = clamp(finite(value) ? Math.round(value) : fallback, MIN_SIDE, MAX_SIDE);
  return side % 2 === 0 ? side : Math.min(side + 1, MAX_SIDE);
}

export function normalFrameRate(value: unknown): number {
  return clamp(finite(value) ? Math.round(value) : DEFAULT_FRAME_RATE, 1, 120);
}

export function trackName(kind: TrackKind, number: number): string {
  return `${kind === "video" ? "V" : "A"}${number}`;
}

export function newTrack(kind: TrackKind, number: number, makeId: MakeId): EditorTrack {
  return { id: makeId(), kind, name: trackName(kind, number), locked: false, muted: false, hidden: false };
}

export function newProject(makeId: MakeId, now: string, name = UNTITLED_PROJECT): VideoEditProject {
  return {
    id: makeId(),
    name,
    frameRate: DEFAULT_FRAME_RATE,
    width: 1920,
    height: 1080,
    fitMode: "contain",
    assets: [],
    tracks: [newTrack("video", 1, makeId), newTrack("audio", 1, makeId)],
    clips: [],
    createdAt: now,
    updatedAt: now,
  };
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

// A project as read from page storage or the program, or null when it has no id or its lists are not lists.
export function normalizeProject(value: unknown, makeId: MakeId, now: string): VideoEditProject | null {
  if (!isRecord(value) || typeof value.id !== "string" || !value.id) return null;
  if (!Array.isArray(value.assets) || !Array.isArray(value.tracks) || !Array.isArray(value.clips)) return null;
  const base = newProject(makeId, now);
  const frameRate = normalFrameRate(value.frameRate);
  const project = { ...base, ...value } as VideoEditProject;
  return {
    ...project,
    frameRate,
    width: evenSide(value.width, 1920),
    height: evenSide(value.height, 1080),
    fitMode: value.fitMode === "cover" ? "cover" : "contain",
    assets: (value.assets as EditorAsset[]).map((asset) => ({
      ...asset,
      frameRate: finite(asset.frameRate) ? asset.frameRate : frameRate,
    })),
    clips: (value.clips as EditorClip[]).map((clip) => ({
      ...clip,
      playbackRate: Math.max(MIN_RATE, finite(clip.playbackRate) && clip.playbackRate ? clip.playbackRate : 1),
      volume: finite(clip.volume) ? clamp(clip.volume, 0, 2) : 1,
    })),
    createdAt: typeof value.createdAt === "string" && value.createdAt ? value.createdAt : now,
    updatedAt: typeof value.updatedAt === "string" && value.updatedAt ? value.updatedAt : now,
  };
}

export function normalizeProjectList(value: unknown, makeId: MakeId, now: string): VideoEditProject[] {
  const list = Array.isArray(value)
    ? value.map((item) => normalizeProject(item, makeId, now)).filter((p): p is VideoEditProject => p !== null)
    : [];
  return list.length > 0 ? list : [newProject(makeId, now)];
}

const byNewest = (a: VideoEditProject, b: VideoEditProject) =>
  a.updatedAt < b.updatedAt ? 1 : a.updatedAt > b.updatedAt ? -1 : 0;

// The program's list with the page's projects laid over it by id; a page copy wins only when it is newer.
export function mergeProjects(local: readonly VideoEditProject[], stored: readonly VideoEditProject[]): VideoEditProject[] {
  const merged = new Map<string, VideoEditProject>();
  for (const project of stored) merged.set(project.id, project);
  for (const project of local) {
    const other = merged.get(project.id);
    if (!other || project.updatedAt > other.updatedAt) merged.set(project.id, project);
  }
  return [...merged.values()].sort(byNewest);
}

// ---- derived values ----

export function clipLength(clip: EditorClip): number {
  return Math.max(0, clip.sourceEnd - clip.sourceStart) / Math.max(MIN_RATE, clip.playbackRate);
}

export function clipEnd(clip: EditorClip): number {
  return clip.timelineStart + clipLength(clip);
}

export function projectDuration(project: Pick<VideoEditProject, "clips">): number {
  return project.clips.reduce((longest, clip) => Math.max(longest, clipEnd(clip)), 0);
}

export function clipCovers(clip: EditorClip, time: number): boolean {
  return clip.timelineStart <= time && time < clipEnd(clip) + 0.0001;
}

export function sourceTimeAt(clip: EditorClip, time: number): number {
  return clamp(clip.sourceStart + (time - clip.timelineStart) * clip.playbackRate, clip.sourceStart, clip.sourceEnd);
}

export function roundToFrame(time: number, frameRate: number): number {
  return Math.max(0, Math.round(time * frameRate) / frameRate);
}

const two = (value: number) => String(value).padStart(2, "0");

export function formatTimecode(time: number, frameRate: number): string {
  const frames = Math.round(Math.max(0, time) * frameRate);
  const seconds = Math.floor(frames / frameRate);
  return [Math.floor(seconds / 3600), Math.floor(seconds / 60) % 60, seconds % 60, frames % frameRate].map(two).join(":");
}

export function partnerOf(project: VideoEditProject, clip: EditorClip): EditorClip | undefined {
  return clip.linkedClipId ? project.clips.find((other) => other.id === clip.linkedClipId) : undefined;
}

export function trackOf(project: VideoEditProject, clip: EditorClip): EditorTrack | undefined {
  return project.tracks.find((track) => track.id === clip.trackId);
}

// The clip whose picture shows at `time`: the first covering clip of the first visible video track that has one.
export function clipShownAt(project: VideoEditProject, time: number): EditorClip | undefined {
  for (const track of project.tracks) {
    if (track.kind !== "video" || track.hidden) continue;
    const clip = project.clips.find((c) => c.trackId === track.id && clipCovers(c, time));
    if (clip) return clip;
  }
  return undefined;
}
