// "剪辑工作台": the multi-track editor. Every edit goes through the pure rules of editorEdits; what the editor
// shows besides the project (selection, playback, timeline, dialogs, export) lives in the reducer of editorView,
// and its shortcuts in that file's key table.

import { useCallback, useEffect, useMemo, useReducer, useRef } from "react";
import { inspectMedia } from "../../bridge/commands/media";
import { localMediaUrl } from "../../bridge/media";
import { openDialog } from "../../bridge/shell";
import type { MediaReference } from "../../bridge/workRecords";
import { errorText } from "../../lib/errorText";
import { useApp } from "../../state/AppProvider";
import { localStore, readStoredText, removeStored, writeStoredJson } from "../../state/webStorage";
import { useKeyTable } from "../../ui/useKeyTable";
import "../../ui/controls.css";
import { CanvasSettingsDialog } from "./CanvasSettingsDialog";
import {
  addMedia,
  addTrack,
  BAD_CUT,
  canvasImportProject,
  copyProject,
  cutClip,
  deleteClip,
  deleteProject,
  isRefusal,
  pasteClips,
  selectedWithPartner,
  setClipRate,
  setClipVolume,
  unlinkClip,
  type AddedMedia,
} from "./editorEdits";
import {
  clipShownAt,
  formatTimecode,
  newProject,
  projectDuration,
  randomId,
  roundToFrame,
  trackOf,
  UNTITLED_PROJECT,
  type EditorClip,
} from "./editorProject";
import { EDITOR_KEYS, editorViewFor, editorViewReducer, type EditorCommand } from "./editorView";
import { EditorTimeline } from "./EditorTimeline";
import { ExportDialog } from "./ExportDialog";
import { CANVAS_OUTPUT_KEY, EXPORT_FAILED_TITLE, EXPORT_SAVED_TITLE, EXPORT_STOPPED, EXPORT_TO_CANVAS_TEXT, exportFilm } from "./exportFilm";
import { readMediaFacts } from "./mediaFacts";
import { usePlaybackClock, usePreviewFollow } from "./previewSync";
import { useEditorProjects } from "./useEditorProjects";
import "./videoEditor.css";
import { Select } from "../../ui/Select";
import { namedAfterTask } from "./taskClipNames";

export const IMPORT_REQUEST_KEY = "vl-video-editor-import-request";
const MEDIA_FILTER = { name: "视频与音频", extensions: ["mp4", "m4v", "mov", "mp3", "wav", "m4a", "aac"] };

const nowText = () => new Date().toISOString();

export function VideoEditorPage() {
  const { notify, setPage, tasks } = useApp();
  const editor = useEditorProjects();
  const project = editor.active;
  const [view, dispatch] = useReducer(editorViewReducer, project.id, editorViewFor);
  // Changing projects starts afresh.
  if (view.projectId !== project.id) dispatch({ kind: "show project", projectId: project.id });
  const { selectedClipId, playback: { playhead, playing } } = view;
  const setPlayhead = (time: number) => dispatch({ kind: "playback", step: { kind: "seek", time } });
  const select = (clipId: string | null) => dispatch({ kind: "select", clipId });
  const previewRef = useRef<HTMLVideoElement>(null);
  const compareRef = useRef<HTMLVideoElement>(null);
  const audioRefs = useRef(new Map<string, HTMLAudioElement>());

  const duration = projectDuration(project);
  const selected = project.clips.find((clip) => clip.id === selectedClipId);
  const shown = clipShownAt(project, playhead);
  const assetPath = (clip: EditorClip | undefined) =>
    project.assets.find((asset) => asset.id === clip?.assetId)?.reference.path;

  const addReferences = useCallback(
    async (references: MediaReference[], into?: ReturnType<typeof canvasImportProject>) => {
      dispatch({ kind: "adding", on: true });
      try {
        const media: AddedMedia[] = [];
        for (const reference of references) media.push(await readMediaFacts(namedAfterTask(reference, tasks)));
        if (into) editor.addProject(addMedia(into, media, randomId, nowText()));
        else editor.change((p) => addMedia(p, media, randomId, nowText()));
        notify("success", "素材已加入剪辑", `已加入 ${media.length} 个视频/音频素材。`);
      } catch (error) {
        notify("error", "无法加入素材", errorText(error));
      } finally {
        dispatch({ kind: "adding", on: false });
      }
    },
    [editor, notify, tasks],
  );

  // A request from the canvas opens a new project with its media.
  const importHandled = useRef(false);
  useEffect(() => {
    if (importHandled.current) return;
    importHandled.current = true;
    const text = readStoredText(localStore(), IMPORT_REQUEST_KEY);
    if (text === null) return;
    removeStored(localStore(), IMPORT_REQUEST_KEY);
    try {
      const request = JSON.parse(text) as { references?: unknown; canvasProjectId?: unknown };
      if (!Array.isArray(request.references)) throw new Error("bad request");
      const canvasId = typeof request.canvasProjectId === "string" ? request.canvasProjectId : undefined;
      void addReferences(request.references as MediaReference[], canvasImportProject(randomId, nowText(), canvasId));
    } catch {
      notify("error", "无法读取画布素材", "剪辑导入请求已损坏，请从素材节点重新打开。");
    }
  }, [addReferences, notify]);

  const pickMedia = async () => {
    const chosen = await openDialog({ multiple: true, directory: false, filters: [MEDIA_FILTER] });
    const paths = chosen === null ? [] : Array.isArray(chosen) ? chosen : [chosen];
    if (paths.length === 0) return;
    try {
      await addReferences(await inspectMedia(paths, 4096));
    } catch (error) {
      notify("error", "无法加入素材", errorText(error));
    }
  };

  const cut = () => {
    if (!selectedClipId) return notify("error", BAD_CUT.title, BAD_CUT.message);
    const result = cutClip(project, selectedClipId, playhead, randomId);
    if (isRefusal(result)) return notify("error", result.title, result.message);
    editor.change(() => result);
    select(null);
  };
  const removeSelected = () => {
    if (!selectedClipId) return;
    editor.change((p) => deleteClip(p, selectedClipId));
    select(null);
  };
  const paste = () => {
    if (view.clipboard.length === 0) return;
    const { project: next, firstId } = pasteClips(project, view.clipboard, playhead, randomId);
    editor.change(() => next);
    select(firstId);
  };

  const advance = useCallback((seconds: number) => dispatch({ kind: "playback", step: { kind: "advance", seconds, duration } }), [duration]);
  usePlaybackClock(playing, advance);
  usePreviewFollow(
    useMemo(() => ({ preview: previewRef, compare: compareRef, audio: audioRefs }), []),
    { project, shown, selected, playhead, playing, compare: view.compare },
  );

  const togglePlay = () => dispatch({ kind: "playback", step: { kind: "toggle", duration } });
  const stepFrame = (frames: number) => dispatch({ kind: "playback", step: { kind: "step", frames, frameRate: project.frameRate } });

  const commands: Record<EditorCommand, () => void> = {
    undo: () => editor.undo(),
    redo: () => editor.redo(),
    copy: () => selectedClipId && dispatch({ kind: "copy", clips: selectedWithPartner(project, selectedClipId) }),
    paste,
    remove: removeSelected,
    cut,
    "previous frame": () => stepFrame(-1),
    "next frame": () => stepFrame(1),
    "play or pause": togglePlay,
  };
  // No shortcut while an export runs: the timeline is what is being exported.
  useKeyTable(EDITOR_KEYS, (command) => (view.exportProgress !== null ? "ignored" : commands[command]()));

  const startExport = async () => {
    dispatch({ kind: "export started" });
    let saved = false;
    try {
      const end = await exportFilm(project, { toCanvas: view.toCanvas, toLocal: view.toLocal }, (fraction) => {
        dispatch({ kind: "export progress", fraction, duration });
      }, randomId);
      if (end.kind === "refused") notify("error", end.refusal.title, end.refusal.message);
      else if (end.kind === "stopped") notify("info", EXPORT_STOPPED.title, EXPORT_STOPPED.message);
      else if (end.kind === "saved") {
        saved = true;
        if (view.toCanvas) {
          writeStoredJson(localStore(), CANVAS_OUTPUT_KEY, { reference: end.reference, canvasProjectId: project.canvasProjectId });
          notify("success", EXPORT_SAVED_TITLE, EXPORT_TO_CANVAS_TEXT);
          setPage("canvas");
        } else {
          notify("success", EXPORT_SAVED_TITLE, `已保存到：${end.reference.path}`);
        }
      }
    } catch (error) {
      notify("error", EXPORT_FAILED_TITLE, errorText(error));
    } finally {
      dispatch({ kind: "export ended", saved });
    }
  };

  const audioClips = useMemo(
    () => project.clips.filter((clip) => {
      const track = trackOf(project, clip);
      return track?.kind === "audio" && !track.muted;
    }),
    [project],
  );

  return (
    <section className="vl-editor" aria-label="剪辑工作台" data-page="editor">
      <header className="vl-editor__bar">
        <h1>剪辑工作台</h1>
        <Select label="剪辑项目" value={project.id} onChange={(id) => editor.open(id)}>
          {editor.projects.map((p) => (
            <option key={p.id} value={p.id}>{p.name}</option>
          ))}
        </Select>
        <input
          aria-label="项目名称"
          maxLength={80}
          value={project.name}
          onChange={(event) => {
            const name = event.target.value;
            editor.change((p) => ({ ...p, name }));
          }}
          onBlur={() => !project.name.trim() && editor.change((p) => ({ ...p, name: UNTITLED_PROJECT }))}
        />
        <button type="button" onClick={() => editor.addProject(newProject(randomId, nowText()))}>新建剪辑项目</button>
        <button type="button" onClick={() => editor.addProject(copyProject(project, randomId, nowText()))}>复制剪辑项目</button>
        <button type="button" onClick={() => {
          const remaining = deleteProject(editor.projects, project.id);
          if (isRefusal(remaining)) notify("error", remaining.title, remaining.message);
          else editor.removeProject(remaining, project.id);
        }}>删除剪辑项目</button>
        <span className="vl-editor__save" data-state={editor.saveState}>{editor.saveState}</span>
        <button type="button" onClick={() => void editor.saveNow()}>保存项目</button>
        <span className="vl-editor__spacer" />
        <button type="button" onClick={() => dispatch({ kind: "dialog", dialog: "settings" })}>画布与帧率</button>
        <button type="button" className="vl-button--primary" onClick={() => dispatch({ kind: "dialog", dialog: "export" })}>导出成片</button>
      </header>

      <div className="vl-editor__main">
        <div className="vl-editor__preview" style={{ aspectRatio: `${project.width} / ${project.height}` }}>
          {shown ? (
            <video ref={previewRef} src={localMediaUrl(assetPath(shown) ?? "")} muted playsInline
              style={{ objectFit: project.fitMode }} data-shown-clip={shown.id} />
          ) : (
            <div className="vl-editor__empty">添加素材后在这里预览</div>
          )}
          {view.compare && selected && trackOf(project, selected)?.kind === "video" && (
            <video ref={compareRef} className="vl-editor__compare" src={localMediaUrl(assetPath(selected) ?? "")} muted playsInline />
          )}
          {audioClips.map((clip) => (
            <audio key={clip.id} src={localMediaUrl(assetPath(clip) ?? "")} preload="auto"
              ref={(element) => {
                if (element) audioRefs.current.set(clip.id, element);
                else audioRefs.current.delete(clip.id);
              }} />
          ))}
        </div>
        <aside className="vl-editor__panel">
          <h2>片段属性</h2>
          {selected ? (
            <>
              <p className="vl-editor__clip-name">{selected.name}</p>
              <label>
                速度 {selected.playbackRate.toFixed(2)}x
                <input type="range" aria-label="速度" min={0.1} max={8} step={0.05} value={selected.playbackRate}
                  onChange={(event) => editor.change((p) => setClipRate(p, selected.id, Number(event.target.value)))} />
              </label>
              <p className="vl-editor__hint">调速会改变片段在时间线上的长度。</p>
              <label>
                音量 {Math.round(selected.volume * 100)}%
                <input type="range" aria-label="音量" min={0} max={200} step={1} value={Math.round(selected.volume * 100)}
                  onChange={(event) => editor.change((p) => setClipVolume(p, selected.id, Number(event.target.value) / 100))} />
              </label>
              {selected.linkedClipId && (
                <button type="button" onClick={() => editor.change((p) => unlinkClip(p, selected.id))}>解除音画绑定</button>
              )}
            </>
          ) : (
            <p className="vl-editor__hint">选中时间线上的片段以调整速度和音量。</p>
          )}
          <label className="vl-editor__check">
            <input type="checkbox" checked={view.compare} onChange={(event) => dispatch({ kind: "switch", name: "compare", on: event.target.checked })} />
            双画面对比
          </label>
        </aside>
      </div>

      <div className="vl-editor__tools">
        <button type="button" disabled={view.adding} onClick={() => void pickMedia()}>添加素材</button>
        <button type="button" onClick={() => editor.change((p) => addTrack(p, "video", randomId))}>视频轨</button>
        <button type="button" onClick={() => editor.change((p) => addTrack(p, "audio", randomId))}>音频轨</button>
        <button type="button" onClick={cut}>剪切</button>
        <button type="button" disabled={!editor.canUndo} onClick={editor.undo}>撤销</button>
        <button type="button" disabled={!editor.canRedo} onClick={editor.redo}>重做</button>
        <button type="button" aria-label="上一帧" onClick={() => stepFrame(-1)}>◀</button>
        <button type="button" aria-label={playing ? "暂停" : "播放"} onClick={togglePlay}>{playing ? "暂停" : "播放"}</button>
        <button type="button" aria-label="下一帧" onClick={() => stepFrame(1)}>▶</button>
        <span className="vl-editor__time" data-testid="editor-time">
          {formatTimecode(playhead, project.frameRate)} / {formatTimecode(duration, project.frameRate)}
        </span>
        <span className="vl-editor__spacer" />
        <label className="vl-editor__check">
          <input type="checkbox" checked={view.snapping} onChange={(event) => dispatch({ kind: "switch", name: "snapping", on: event.target.checked })} />
          磁吸
        </label>
        <button type="button" aria-label="缩小时间线" onClick={() => dispatch({ kind: "zoom", steps: -1 })}>−</button>
        <button type="button" aria-label="放大时间线" onClick={() => dispatch({ kind: "zoom", steps: 1 })}>+</button>
      </div>

      <EditorTimeline
        project={project}
        zoom={view.zoom}
        playhead={playhead}
        selectedClipId={selectedClipId}
        snapping={view.snapping}
        onSelect={select}
        onSeek={(time) => setPlayhead(roundToFrame(time, project.frameRate))}
        onDrag={editor.showDrag}
        onDragEnd={editor.endDrag}
        onTrackChange={(track) => editor.change((p) => ({ ...p, tracks: p.tracks.map((t) => (t.id === track.id ? track : t)) }))}
      />

      {view.dialog === "settings" && (
        <CanvasSettingsDialog
          project={project}
          selectedClipId={selectedClipId}
          previewClipId={shown?.id ?? null}
          playhead={playhead}
          onClose={() => dispatch({ kind: "dialog", dialog: null })}
          onApply={(next, nextPlayhead) => {
            editor.change(() => next);
            setPlayhead(nextPlayhead);
            dispatch({ kind: "dialog", dialog: null });
          }}
        />
      )}

      {view.dialog === "export" && (
        <ExportDialog
          progress={view.exportProgress}
          toCanvas={view.toCanvas}
          toLocal={view.toLocal}
          onSwitch={(name, on) => dispatch({ kind: "switch", name, on })}
          onCancel={() => dispatch({ kind: "dialog", dialog: null })}
          onStart={() => void startExport()}
        />
      )}
    </section>
  );
}
