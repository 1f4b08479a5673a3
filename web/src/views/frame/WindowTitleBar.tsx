// The page's own title bar for the custom window frame: a drag region with the mark and the title, and the
// minimise, maximise or restore, and close buttons. Every window operation's failure is swallowed: the bar keeps
// its last known state.

import { Copy, Minus, Square, X } from "lucide-react";
import { useEffect, useEffectEvent, useState, type MouseEvent } from "react";
import { useLatest } from "../../ui/useLatest";
import { isDesktop } from "../../bridge/ipc";
import { windowOps, type ResizeDirection } from "../../bridge/shell";
import { BrandMark } from "../../ui/BrandMark";
import { reflectMaximized } from "./windowFrame";

const ignore = () => undefined;
const PRIMARY_BUTTON = 0;

export function WindowTitleBar({ onMaximizedChange }: { onMaximizedChange(maximized: boolean): void }) {
  const [maximized, setMaximized] = useState(false);
  const report = useLatest(onMaximizedChange);

  const update = (value: boolean) => {
    setMaximized(value);
    report.current(value);
  };
  const askMaximized = () => windowOps.isMaximized().then(update, ignore);
  const showMaximized = useEffectEvent(update);

  // Outside the desktop window nothing is ever maximized, which is what both sides start from.
  useEffect(() => {
    if (!isDesktop()) return;
    let alive = true;
    let unlisten: (() => void) | undefined;
    const ask = () => windowOps.isMaximized().then((value) => alive && showMaximized(value), ignore);
    void ask();
    windowOps
      .onResized(() => {
        if (alive) void ask();
      })
      .then((stop) => {
        // The subscription may arrive after the bar is gone.
        if (alive) unlisten = stop;
        else stop();
      }, ignore);
    return () => {
      alive = false;
      unlisten?.();
    };
  }, []);

  const toggleMaximize = () => {
    if (!isDesktop()) return;
    windowOps.toggleMaximize().then(askMaximized, ignore);
  };

  const onDragRegionDown = (event: MouseEvent<HTMLDivElement>) => {
    if (event.button !== PRIMARY_BUTTON || !isDesktop()) return;
    if (event.detail === 2) toggleMaximize();
    else windowOps.startDragging().catch(ignore);
  };

  return (
    <header className="vl-titlebar" aria-label="Velmora AI 窗口标题栏">
      <div className="vl-titlebar__drag" onMouseDown={onDragRegionDown}>
        <BrandMark size={18} />
        <span className="vl-titlebar__title">Velmora AI</span>
      </div>
      <div className="vl-titlebar__controls" role="group" aria-label="窗口控制">
        <button type="button" className="vl-titlebar__button" aria-label="最小化窗口" title="最小化" onClick={() => isDesktop() && windowOps.minimize().catch(ignore)}>
          <Minus size={14} aria-hidden="true" />
        </button>
        <button
          type="button"
          className="vl-titlebar__button"
          aria-label={maximized ? "还原窗口" : "最大化窗口"}
          title={maximized ? "还原" : "最大化"}
          onClick={toggleMaximize}
        >
          {maximized ? <Copy size={13} aria-hidden="true" /> : <Square size={12} aria-hidden="true" />}
        </button>
        <button type="button" className="vl-titlebar__button vl-titlebar__button--close" aria-label="关闭窗口" title="关闭" onClick={() => isDesktop() && windowOps.close().catch(ignore)}>
          <X size={15} aria-hidden="true" />
        </button>
      </div>
    </header>
  );
}

const HANDLES: ResizeDirection[] = ["North", "South", "West", "East", "NorthWest", "NorthEast", "SouthWest", "SouthEast"];

export function WindowResizeHandles({ disabled }: { disabled: boolean }) {
  if (disabled) return null;
  const start = (direction: ResizeDirection) => (event: MouseEvent<HTMLDivElement>) => {
    if (event.button !== PRIMARY_BUTTON) return;
    event.preventDefault();
    event.stopPropagation();
    if (isDesktop()) windowOps.startResizeDragging(direction).catch(ignore);
  };
  return (
    <div className="vl-resize-handles" aria-hidden="true">
      {HANDLES.map((direction) => (
        <div key={direction} className={`vl-resize-handle vl-resize-handle--${direction}`} onMouseDown={start(direction)} />
      ))}
    </div>
  );
}

// The maximised flag of a view that embeds the title bar, mirrored onto the document root.
export function useMaximizedFlag(): [boolean, (maximized: boolean) => void] {
  const [maximized, setMaximized] = useState(false);
  const report = (value: boolean) => {
    setMaximized(value);
    reflectMaximized(value);
  };
  return [maximized, report];
}
