// The canvas's project menu: the open project with its save line, the other projects to open, new, duplicate,
// rename, the recycle bin and the project packages. It is a thin view over the project list controller.

import { ChevronDown, FolderOpen } from "lucide-react";
import { useEffect, useRef, useState, useSyncExternalStore } from "react";
import { useApp } from "../../state/AppProvider";
import { ConfirmDialog } from "../../ui/ConfirmDialog";
import { useDismiss } from "../../ui/useDismiss";
import {
  deleteForGoodConfirmation,
  moveToBinConfirmation,
  OPEN_BIN_EVENT,
  remainingLabel,
  saveLine,
} from "../../state/canvas/projectList";
import type { CanvasStore } from "../../state/canvas/canvasStore";

type Asking = { kind: "bin" | "forGood"; id: string; name: string } | null;

export function ProjectPanel({ store }: { store: CanvasStore }) {
  const { list } = store;
  const { settings } = useApp();
  const state = useSyncExternalStore(list.subscribe, list.state);
  const [open, setOpen] = useState(false);
  const [showBin, setShowBin] = useState(false);
  const [renaming, setRenaming] = useState<string | null>(null);
  const [asking, setAsking] = useState<Asking>(null);
  const area = useRef<HTMLDivElement>(null);
  // The confirmation opened from the panel answers Escape itself.
  useDismiss(open && asking === null, area, () => setOpen(false));
  const active = state.projects.find((project) => project.id === state.activeId);
  const line = saveLine(state.saveState, settings.canvasAutoSaveIntervalSeconds, settings.outputDirectory);

  // Another page's recycle-bin button opens the bin here.
  useEffect(() => {
    const openBin = () => {
      setOpen(true);
      setShowBin(true);
    };
    window.addEventListener(OPEN_BIN_EVENT, openBin);
    return () => window.removeEventListener(OPEN_BIN_EVENT, openBin);
  }, []);

  const confirm = () => {
    if (!asking) return;
    if (asking.kind === "bin") list.moveToBin(asking.id);
    else void store.deleteForGood(asking.id);
    setAsking(null);
  };

  return (
    <div className="vl-canvas-projects" ref={area}>
      <button type="button" className="vl-button vl-button--quiet" aria-expanded={open} aria-label="项目" onClick={() => setOpen(!open)}>
        <FolderOpen size={15} aria-hidden="true" />
        <span className="vl-canvas-projects__name">{active?.name ?? ""}</span>
        <ChevronDown size={14} aria-hidden="true" />
      </button>
      <span className="vl-canvas-projects__save" title={line.tooltip}>
        {line.text}
      </span>
      {open ? (
        <div className="vl-canvas-projects__panel" role="dialog" aria-label="画布项目">
          <div className="vl-canvas-projects__actions">
            <button type="button" className="vl-button" onClick={() => list.create()}>
              新建项目
            </button>
            <button type="button" className="vl-button" disabled={!active} onClick={() => active && list.duplicate(active.id)}>
              复制项目
            </button>
            <button type="button" className="vl-button" onClick={() => void list.exportAll()}>
              导出项目
            </button>
            <button type="button" className="vl-button" onClick={() => void list.importPackage()}>
              导入项目
            </button>
            <button type="button" className={"vl-button" + (showBin ? " vl-button--primary" : "")} aria-pressed={showBin} onClick={() => setShowBin(!showBin)}>
              回收站 {state.bin.length > 0 ? `(${state.bin.length})` : ""}
            </button>
          </div>
          {showBin ? (
            <ul className="vl-canvas-projects__list" aria-label="回收站">
              {state.bin.length === 0 ? <li className="vl-canvas-projects__empty">回收站是空的</li> : null}
              {state.bin.map((entry) => (
                <li key={entry.project.id} data-project-id={entry.project.id}>
                  <span className="vl-canvas-projects__entry">
                    {entry.project.name}
                    <small>
                      {new Date(entry.deletedAt).toLocaleString("zh-CN")} · {remainingLabel(entry, new Date())}
                    </small>
                  </span>
                  <button type="button" className="vl-button vl-button--quiet" onClick={() => void list.restore(entry.project.id)}>
                    恢复
                  </button>
                  <button
                    type="button"
                    className="vl-button vl-button--quiet"
                    onClick={() => setAsking({ kind: "forGood", id: entry.project.id, name: entry.project.name })}
                  >
                    彻底删除
                  </button>
                </li>
              ))}
            </ul>
          ) : (
            <ul className="vl-canvas-projects__list" aria-label="项目列表">
              {state.projects.map((project) => (
                <li key={project.id} data-project-id={project.id} className={project.id === state.activeId ? "vl-canvas-projects__current" : undefined}>
                  {renaming === project.id ? (
                    <input
                      aria-label="项目名称"
                      defaultValue={project.name}
                      maxLength={80}
                      autoFocus
                      onKeyDown={(event) => {
                        if (event.key === "Enter" && list.rename(project.id, event.currentTarget.value)) setRenaming(null);
                        if (event.key === "Escape") setRenaming(null);
                      }}
                      onBlur={(event) => {
                        list.rename(project.id, event.currentTarget.value);
                        setRenaming(null);
                      }}
                    />
                  ) : (
                    <button type="button" className="vl-canvas-projects__entry" onClick={() => list.open(project.id)}>
                      {project.name}
                      <small>{project.nodes.length} 个节点</small>
                    </button>
                  )}
                  <button type="button" className="vl-button vl-button--quiet" onClick={() => setRenaming(project.id)}>
                    重命名
                  </button>
                  <button type="button" className="vl-button vl-button--quiet" onClick={() => setAsking({ kind: "bin", id: project.id, name: project.name })}>
                    移入回收站
                  </button>
                </li>
              ))}
            </ul>
          )}
        </div>
      ) : null}
      {asking ? (
        <ConfirmDialog
          title={asking.kind === "bin" ? moveToBinConfirmation(asking.name).title : deleteForGoodConfirmation(asking.name).title}
          text={asking.kind === "bin" ? moveToBinConfirmation(asking.name).message : ""}
          confirmLabel={asking.kind === "bin" ? "移入回收站" : "彻底删除"}
          onConfirm={confirm}
          onCancel={() => setAsking(null)}
        />
      ) : null}
    </div>
  );
}
