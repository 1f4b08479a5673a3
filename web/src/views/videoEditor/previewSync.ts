// Playback in the page: the clock that moves a playing playhead, and the preview, comparison and audio elements
// kept at the playhead's source time.

import { useEffect, type RefObject } from "react";
import { clipCovers, sourceTimeAt, trackOf, type EditorClip, type VideoEditProject } from "./editorProject";

// The playhead follows the wall clock while playing; each frame hands on the seconds since the last.
export function usePlaybackClock(playing: boolean, advance: (seconds: number) => void): void {
  useEffect(() => {
    if (!playing) return;
    let last = performance.now();
    let handle = requestAnimationFrame(function tick(now) {
      const elapsed = (now - last) / 1000;
      last = now;
      advance(elapsed);
      handle = requestAnimationFrame(tick);
    });
    return () => cancelAnimationFrame(handle);
  }, [playing, advance]);
}

// Keeps a media element at the source time of its clip: re-seeked when too far off, at the clip's rate.
function follow(element: HTMLMediaElement | null, clip: EditorClip | undefined, time: number, playing: boolean, tolerance: number) {
  if (!element || !clip) return;
  const wanted = sourceTimeAt(clip, time);
  if (Math.abs(element.currentTime - wanted) > tolerance) element.currentTime = wanted;
  element.playbackRate = clip.playbackRate;
  (element as HTMLMediaElement & { preservesPitch?: boolean }).preservesPitch = false;
  if (playing && element.paused) void element.play().catch(() => {});
  if (!playing && !element.paused) element.pause();
}

export interface PreviewElements {
  preview: RefObject<HTMLVideoElement | null>;
  compare: RefObject<HTMLVideoElement | null>;
  audio: RefObject<Map<string, HTMLAudioElement>>;
}

export interface PreviewState {
  project: VideoEditProject;
  shown: EditorClip | undefined;
  selected: EditorClip | undefined;
  playhead: number;
  playing: boolean;
  compare: boolean;
}

export function usePreviewFollow(elements: PreviewElements, { project, shown, selected, playhead, playing, compare }: PreviewState): void {
  useEffect(() => {
    follow(elements.preview.current, shown, playhead, playing, 0.12);
    if (compare && selected && trackOf(project, selected)?.kind === "video") {
      follow(elements.compare.current, selected, playhead, playing, 0.08);
    }
    for (const clip of project.clips) {
      const element = elements.audio.current.get(clip.id);
      if (!element) continue;
      if (clipCovers(clip, playhead)) {
        element.volume = Math.min(1, Math.max(0, clip.volume));
        follow(element, clip, playhead, playing, 0.12);
      } else if (!element.paused) element.pause();
    }
  }, [elements, shown, selected, playhead, playing, compare, project]);
}
