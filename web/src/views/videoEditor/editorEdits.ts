// The editing rules of the timeline, each a pure function from a project to the next one (or a refusal with
// the notice the page shows). The view only calls them.

import type { MediaReference } from "../../bridge/workRecords";
import {
  clipCovers,
  clipEnd,
  clipLength,
  MAX_RATE,
  MIN_RATE,
  newProject,
  newTrack,
  partnerOf,
  roundToFrame,
  trackOf,
  type EditorClip,
  type MakeId,
  type TrackKind,
  type VideoEditProject,
} from "./editorProject";

export interface Refusal {
  title: string;
  message: string;
}

export const BAD_CUT: Refusal = {
  title: "剪切位置无效",
  message: "请把播放头放在已选片段内部，并与片段边缘至少保留一帧。",
};
export const KEEP_ONE_PROJECT: Refusal = { title: "保留一个剪辑项目", message: "请先新建另一个剪辑项目后再删除。" };
export const NO_DESTINATION: Refusal = { title: "请选择保存位置", message: "至少选择保存到画布或本地中的一项。" };
export const NOTHING_TO_EXPORT: Refusal = { title: "还不能导出", message: "请先把至少一个视频片段放入时间线。" };

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));
const EPSILON = 1e-6;

function withClips(project: VideoEditProject, clips: EditorClip[]): VideoEditProject {
  return { ...project, clips };
}

function replaced(project: VideoEditProject, changed: readonly EditorClip[]): VideoEditProject {
  const byId = new Map(changed.map((clip) => [clip.id, clip]));
  return withClips(project, project.clips.map((clip) => byId.get(clip.id) ?? clip));
}

// ---- adding media ----

export interface AddedMedia {
  reference: MediaReference;
  duration: number;
  width?: number;
  height?: number;
}

function trackEnd(project: VideoEditProject, trackId: string): number {
  return project.clips.filter((c) => c.trackId === trackId).reduce((end, c) => Math.max(end, clipEnd(c)), 0);
}

function countOf(project: VideoEditProject, kind: TrackKind): number {
  return project.tracks.filter((track) => track.kind === kind).length;
}

export function addTrack(project: VideoEditProject, kind: TrackKind, makeId: MakeId): VideoEditProject {
  const track = newTrack(kind, countOf(project, kind) + 1, makeId);
  return { ...project, tracks: kind === "video" ? [track, ...project.tracks] : [...project.tracks, track] };
}

export function addMedia(
  project: VideoEditProject,
  media: readonly AddedMedia[],
  makeId: MakeId,
  now: string,
): VideoEditProject {
  let next = { ...project };
  const firstVideo = media.find((item) => item.reference.kind === "video");
  if (next.clips.length === 0 && firstVideo?.width && firstVideo.height) {
    next = { ...next, width: firstVideo.width, height: firstVideo.height };
  }
  if (countOf(next, "video") === 0) next = addTrack(next, "video", makeId);
  if (countOf(next, "audio") === 0) next = addTrack(next, "audio", makeId);
  for (const item of media) {
    const asset = {
      id: makeId(),
      reference: item.reference,
      duration: item.duration,
      ...(item.width && item.height ? { width: item.width, height: item.height } : {}),
      frameRate: next.frameRate,
      createdAt: now,
    };
    next = { ...next, assets: [...next.assets, asset] };
    const whole = { assetId: asset.id, sourceStart: 0, sourceEnd: item.duration, playbackRate: 1, volume: 1 };
    const audioTracks = next.tracks.filter((track) => track.kind === "audio");
    if (item.reference.kind === "video") {
      const videoTrack = next.tracks.find((track) => track.kind === "video")!;
      const start = trackEnd(next, videoTrack.id);
      const picture: EditorClip = { id: makeId(), trackId: videoTrack.id, name: item.reference.name, timelineStart: start, ...whole };
      const sound: EditorClip = {
        id: makeId(),
        trackId: audioTracks[0].id,
        name: `${item.reference.name} · 原声`,
        timelineStart: start,
        ...whole,
        linkedClipId: picture.id,
      };
      picture.linkedClipId = sound.id;
      next = withClips(next, [...next.clips, picture, sound]);
    } else {
      if (audioTracks.length < 2) next = addTrack(next, "audio", makeId);
      const musicTrack = next.tracks.filter((track) => track.kind === "audio")[1];
      const start = trackEnd(next, musicTrack.id);
      next = withClips(next, [
        ...next.clips,
        { id: makeId(), trackId: musicTrack.id, name: item.reference.name, timelineStart: start, ...whole },
      ]);
    }
  }
  return next;
}

// ---- cut, delete, copy and paste ----

function splitAt(clip: EditorClip, time: number, rightId: string): [EditorClip, EditorClip] {
  const middle = clip.sourceStart + (time - clip.timelineStart) * clip.playbackRate;
  return [
    { ...clip, sourceEnd: middle },
    { ...clip, id: rightId, timelineStart: time, sourceStart: middle, linkedClipId: undefined },
  ];
}

// Strictly more than `margin` from both edges: a cut one frame from an edge would leave a one-frame sliver.
function inside(clip: EditorClip, time: number, margin: number): boolean {
  return time > clip.timelineStart + margin + EPSILON && time < clipEnd(clip) - margin - EPSILON;
}

export function cutClip(
  project: VideoEditProject,
  clipId: string,
  playhead: number,
  makeId: MakeId,
): VideoEditProject | Refusal {
  const clip = project.clips.find((c) => c.id === clipId);
  const frame = 1 / project.frameRate;
  const time = roundToFrame(playhead, project.frameRate);
  if (!clip || !inside(clip, time, frame)) return BAD_CUT;
  const [left, right] = splitAt(clip, time, makeId());
  const splits = new Map<string, EditorClip[]>([[clip.id, [left, right]]]);
  const partner = partnerOf(project, clip);
  if (partner && clipCovers(partner, time) && inside(partner, time, 0)) {
    const [partnerLeft, partnerRight] = splitAt(partner, time, makeId());
    right.linkedClipId = partnerRight.id;
    partnerRight.linkedClipId = right.id;
    splits.set(partner.id, [partnerLeft, partnerRight]);
  }
  return withClips(project, project.clips.flatMap((c) => splits.get(c.id) ?? [c]));
}

export function isRefusal(value: unknown): value is Refusal {
  return typeof value === "object" && value !== null && "title" in value && "message" in value && !("clips" in value);
}

export function selectedWithPartner(project: VideoEditProject, clipId: string): EditorClip[] {
  const clip = project.clips.find((c) => c.id === clipId);
  if (!clip) return [];
  const partner = partnerOf(project, clip);
  return partner ? [clip, partner] : [clip];
}

export function deleteClip(project: VideoEditProject, clipId: string): VideoEditProject {
  const gone = new Set(selectedWithPartner(project, clipId).map((clip) => clip.id));
  return withClips(project, project.clips.filter((clip) => !gone.has(clip.id)));
}

export function unlinkClip(project: VideoEditProject, clipId: string): VideoEditProject {
  return replaced(project, selectedWithPartner(project, clipId).map((clip) => ({ ...clip, linkedClipId: undefined })));
}

// Copies of the clipboard's clips placed so that the earliest starts at the playhead; pairs stay pairs.
export function pasteClips(
  project: VideoEditProject,
  clipboard: readonly EditorClip[],
  playhead: number,
  makeId: MakeId,
): { project: VideoEditProject; firstId: string | null } {
  const usable = clipboard.filter((clip) => project.tracks.some((track) => track.id === clip.trackId));
  if (usable.length === 0) return { project, firstId: null };
  const earliest = Math.min(...usable.map((clip) => clip.timelineStart));
  const ids = new Map(usable.map((clip) => [clip.id, makeId()]));
  const copies = usable.map((clip) => ({
    ...clip,
    id: ids.get(clip.id)!,
    timelineStart: roundToFrame(playhead + clip.timelineStart - earliest, project.frameRate),
    linkedClipId: clip.linkedClipId ? ids.get(clip.linkedClipId) : undefined,
  }));
  return { project: withClips(project, [...project.clips, ...copies]), firstId: copies[0].id };
}

// ---- dragging ----

export type DragMode = "move" | "trimStart" | "trimEnd";
export const SNAP_PIXELS = 9;

export interface DragInput {
  mode: DragMode;
  clipId: string;
  deltaSeconds: number; // pointer distance divided by the zoom
  zoom: number; // pixels per second
  snapping: boolean;
  playhead: number;
  targetTrackId?: string; // the track under the pointer (move only)
}

function snapTime(candidate: number, points: readonly number[], zoom: number, snapping: boolean, frameRate: number) {
  let best = candidate;
  if (snapping) {
    let distance = SNAP_PIXELS / zoom;
    for (const point of points) {
      if (Math.abs(point - candidate) <= distance) {
        distance = Math.abs(point - candidate);
        best = point;
      }
    }
  }
  return roundToFrame(best, frameRate);
}

// Applies one drag from its start: `project` is the project as it was when the drag began.
export function dragClip(project: VideoEditProject, input: DragInput): VideoEditProject {
  const clip = project.clips.find((c) => c.id === input.clipId);
  if (!clip || trackOf(project, clip)?.locked) return project;
  const partner = partnerOf(project, clip);
  const fps = project.frameRate;
  const frame = 1 / fps;
  const others = project.clips.filter((c) => c.id !== clip.id && c.id !== partner?.id);
  const points = [0, input.playhead, ...others.flatMap((c) => [c.timelineStart, clipEnd(c)])];
  const snap = (time: number) => snapTime(time, points, input.zoom, input.snapping, fps);
  const rate = clip.playbackRate;

  if (input.mode === "move") {
    const start = snap(clip.timelineStart + input.deltaSeconds);
    const delta = start - clip.timelineStart;
    const target = project.tracks.find((track) => track.id === input.targetTrackId);
    const trackId = target && target.kind === trackOf(project, clip)?.kind && !target.locked ? target.id : clip.trackId;
    const moved = [{ ...clip, timelineStart: start, trackId }];
    if (partner) moved.push({ ...partner, timelineStart: Math.max(0, partner.timelineStart + delta) });
    return replaced(project, moved);
  }

  if (input.mode === "trimStart") {
    // The source cannot start before its file does, nor the clip end up shorter than a frame.
    const earliest = clip.timelineStart - clip.sourceStart / rate;
    const start = Math.max(earliest, Math.min(snap(clip.timelineStart + input.deltaSeconds), clipEnd(clip) - frame));
    const sourceStart = Math.max(
      0,
      Math.min(clip.sourceStart + (start - clip.timelineStart) * rate, clip.sourceEnd - frame * rate),
    );
    const trimmed = [{ ...clip, timelineStart: start, sourceStart }];
    if (partner) trimmed.push({ ...partner, timelineStart: start, sourceStart });
    return replaced(project, trimmed);
  }

  const asset = project.assets.find((a) => a.id === clip.assetId);
  const end = Math.max(snap(clipEnd(clip) + input.deltaSeconds), clip.timelineStart + frame);
  let sourceEnd = clip.sourceStart + Math.max((end - clip.timelineStart) * rate, frame * rate);
  if (asset && asset.duration > 0) sourceEnd = Math.min(sourceEnd, asset.duration);
  const trimmed = [{ ...clip, sourceEnd }];
  if (partner) trimmed.push({ ...partner, sourceEnd });
  return replaced(project, trimmed);
}

// ---- clip properties ----

export function setClipRate(project: VideoEditProject, clipId: string, rate: number): VideoEditProject {
  const playbackRate = clamp(rate, MIN_RATE, MAX_RATE);
  return replaced(project, selectedWithPartner(project, clipId).map((clip) => ({ ...clip, playbackRate })));
}

export function setClipVolume(project: VideoEditProject, clipId: string, volume: number): VideoEditProject {
  const level = clamp(volume, 0, 2);
  return replaced(project, selectedWithPartner(project, clipId).map((clip) => ({ ...clip, volume: level })));
}

// ---- projects ----

export function copyProject(project: VideoEditProject, makeId: MakeId, now: string): VideoEditProject {
  const trackIds = new Map(project.tracks.map((track) => [track.id, makeId()]));
  const clipIds = new Map(project.clips.map((clip) => [clip.id, makeId()]));
  return {
    ...project,
    id: makeId(),
    name: `${project.name} 副本`,
    tracks: project.tracks.map((track) => ({ ...track, id: trackIds.get(track.id)! })),
    clips: project.clips.map((clip) => ({
      ...clip,
      id: clipIds.get(clip.id)!,
      trackId: trackIds.get(clip.trackId) ?? clip.trackId,
      linkedClipId: clip.linkedClipId ? clipIds.get(clip.linkedClipId) : undefined,
    })),
    createdAt: now,
    updatedAt: now,
  };
}

export function deleteProject(
  projects: readonly VideoEditProject[],
  id: string,
): VideoEditProject[] | Refusal {
  if (projects.length <= 1) return KEEP_ONE_PROJECT;
  return projects.filter((project) => project.id !== id);
}

export function canvasImportProject(makeId: MakeId, now: string, canvasProjectId: string | undefined): VideoEditProject {
  const project = newProject(makeId, now, "画布视频剪辑");
  return canvasProjectId ? { ...project, canvasProjectId } : project;
}

// ---- export ----

export function exportRefusal(project: VideoEditProject, toCanvas: boolean, toLocal: boolean): Refusal | null {
  if (!toCanvas && !toLocal) return NO_DESTINATION;
  const videoTracks = new Set(project.tracks.filter((track) => track.kind === "video").map((track) => track.id));
  const hasPicture = project.clips.some((clip) => videoTracks.has(clip.trackId) && clipLength(clip) > 0);
  const duration = project.clips.reduce((end, clip) => Math.max(end, clipEnd(clip)), 0);
  return duration <= 0 || !hasPicture ? NOTHING_TO_EXPORT : null;
}
