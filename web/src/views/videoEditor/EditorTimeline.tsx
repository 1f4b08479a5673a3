// The timeline: the ruler with the playhead, one lane per track behind its head, clips that can be selected,
// moved and trimmed by dragging.

import { useRef, type PointerEvent } from "react";
import { dragClip, type DragMode } from "./editorEdits";
import { formatTimecode, projectDuration, type EditorTrack, type VideoEditProject } from "./editorProject";
import { clipBox, laneWidth, rulerMarks, TRACK_HEAD_WIDTH } from "./timelineView";

interface Props {
  project: VideoEditProject;
  zoom: number;
  playhead: number;
  selectedClipId: string | null;
  snapping: boolean;
  onSelect: (clipId: string | null) => void;
  onSeek: (time: number) => void;
  onDrag: (next: VideoEditProject) => void;
  onDragEnd: (before: VideoEditProject) => void;
  onTrackChange: (track: EditorTrack) => void;
}

interface DragState {
  mode: DragMode;
  clipId: string;
  startX: number;
  before: VideoEditProject;
  moved: boolean;
}

export function EditorTimeline(props: Props) {
  const { project, zoom, playhead } = props;
  const duration = projectDuration(project);
  const width = laneWidth(duration, zoom);
  const drag = useRef<DragState | null>(null);
  const lanes = useRef<HTMLDivElement>(null);

  const trackUnder = (y: number) => {
    const rows = lanes.current?.querySelectorAll<HTMLElement>("[data-track-id]") ?? [];
    for (const row of rows) {
      const box = row.getBoundingClientRect();
      if (y >= box.top && y < box.bottom) return row.dataset.trackId;
    }
    return undefined;
  };

  const startDrag = (event: PointerEvent, clipId: string, mode: DragMode) => {
    event.stopPropagation();
    props.onSelect(clipId);
    (event.target as Element).setPointerCapture?.(event.pointerId);
    drag.current = { mode, clipId, startX: event.clientX, before: project, moved: false };
  };
  const moveDrag = (event: PointerEvent) => {
    const state = drag.current;
    if (!state) return;
    state.moved = true;
    props.onDrag(
      dragClip(state.before, {
        mode: state.mode,
        clipId: state.clipId,
        deltaSeconds: (event.clientX - state.startX) / zoom,
        zoom,
        snapping: props.snapping,
        playhead,
        targetTrackId: trackUnder(event.clientY),
      }),
    );
  };
  const endDrag = () => {
    const state = drag.current;
    drag.current = null;
    if (state?.moved) props.onDragEnd(state.before);
  };

  const seekAt = (event: PointerEvent<HTMLDivElement>) => {
    const box = event.currentTarget.getBoundingClientRect();
    props.onSeek(Math.max(0, (event.clientX - box.left) / zoom));
  };

  return (
    <div className="vl-editor-timeline" onPointerMove={moveDrag} onPointerUp={endDrag} onPointerCancel={endDrag}>
      <div className="vl-editor-timeline__scroll">
        <div className="vl-editor-timeline__inner" style={{ width: width + TRACK_HEAD_WIDTH }}>
          <div className="vl-editor-ruler" style={{ marginLeft: TRACK_HEAD_WIDTH, width }} onPointerDown={seekAt}>
            {rulerMarks(duration, zoom).map((time) => (
              <span key={time} className="vl-editor-ruler__mark" style={{ left: time * zoom }}>
                {formatTimecode(time, project.frameRate).slice(3, 8)}
              </span>
            ))}
          </div>
          <div ref={lanes}>
            {project.tracks.map((track) => (
              <div key={track.id} className="vl-editor-track" data-track-id={track.id} data-kind={track.kind}>
                <div className="vl-editor-track__head" style={{ width: TRACK_HEAD_WIDTH }}>
                  <strong>{track.name}</strong>
                  {track.kind === "video" ? (
                    <button type="button" aria-pressed={track.hidden} title="隐藏轨道"
                      onClick={() => props.onTrackChange({ ...track, hidden: !track.hidden })}>
                      {track.hidden ? "显示" : "隐藏"}
                    </button>
                  ) : (
                    <button type="button" aria-pressed={track.muted} title="静音轨道"
                      onClick={() => props.onTrackChange({ ...track, muted: !track.muted })}>
                      {track.muted ? "取消静音" : "静音"}
                    </button>
                  )}
                  <button type="button" aria-pressed={track.locked} title="锁定轨道"
                    onClick={() => props.onTrackChange({ ...track, locked: !track.locked })}>
                    {track.locked ? "解锁" : "锁定"}
                  </button>
                </div>
                <div className="vl-editor-track__lane" style={{ width }} onPointerDown={(event) => {
                  props.onSelect(null);
                  seekAt(event);
                }}>
                  {project.clips
                    .filter((clip) => clip.trackId === track.id)
                    .map((clip) => {
                      const box = clipBox(clip, zoom);
                      return (
                        <div
                          key={clip.id}
                          className="vl-editor-clip"
                          data-clip-id={clip.id}
                          data-selected={clip.id === props.selectedClipId}
                          data-linked={clip.linkedClipId ? "true" : undefined}
                          style={{ left: box.left, width: box.width }}
                          onPointerDown={(event) => !track.locked && startDrag(event, clip.id, "move")}
                        >
                          <span className="vl-editor-clip__trim" data-edge="start"
                            onPointerDown={(event) => !track.locked && startDrag(event, clip.id, "trimStart")} />
                          <span className="vl-editor-clip__name">
                            {clip.name}
                            {clip.playbackRate !== 1 ? ` · ${clip.playbackRate}x` : ""}
                          </span>
                          <span className="vl-editor-clip__trim" data-edge="end"
                            onPointerDown={(event) => !track.locked && startDrag(event, clip.id, "trimEnd")} />
                        </div>
                      );
                    })}
                  <div className="vl-editor-playhead" style={{ left: playhead * zoom }} />
                </div>
              </div>
            ))}
          </div>
        </div>
      </div>
    </div>
  );
}
