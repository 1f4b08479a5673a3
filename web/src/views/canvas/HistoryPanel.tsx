// The board history beside the canvas: the project's finished images and videos, newest first. An entry is
// copied for a paste on either board or dragged onto it; the panel folds away and remembers that.

import { ChevronLeft, ChevronRight, Copy } from "lucide-react";
import { useState, type DragEvent } from "react";
import { localMediaUrl } from "../../bridge/media";
import { localStore, readStoredText, writeStoredText } from "../../state/webStorage";
import type { HistoryEntry } from "./board/boardRecords";
import { HISTORY_CLIPBOARD_KEY, HISTORY_DRAG_TYPE, HISTORY_LINK_PREFIX, type HistoryClip } from "./board/paste";

export const HISTORY_COLLAPSED_KEY = "vl-infinite-canvas-history-collapsed";

export function readHistoryClip(): HistoryClip | null {
  const text = readStoredText(localStore(), HISTORY_CLIPBOARD_KEY);
  if (!text) return null;
  try {
    const clip = JSON.parse(text) as HistoryClip;
    return clip && typeof clip.copiedAt === "number" && clip.entry ? clip : null;
  } catch {
    return null;
  }
}

function copyEntry(entry: HistoryEntry) {
  writeStoredText(localStore(), HISTORY_CLIPBOARD_KEY, JSON.stringify({ entry, copiedAt: Date.now() }));
  // The link tells a later paste that the clipboard still holds this copy and nothing newer.
  void navigator.clipboard?.writeText(HISTORY_LINK_PREFIX + entry.id).catch(() => undefined);
}

function startDrag(event: DragEvent<HTMLElement>, entry: HistoryEntry) {
  event.dataTransfer.setData(HISTORY_DRAG_TYPE, JSON.stringify(entry));
  event.dataTransfer.effectAllowed = "copy";
}

export function HistoryPanel({ history }: { history: readonly HistoryEntry[] }) {
  const [collapsed, setCollapsed] = useState(() => readStoredText(localStore(), HISTORY_COLLAPSED_KEY) === "true");
  const toggle = () => {
    writeStoredText(localStore(), HISTORY_COLLAPSED_KEY, String(!collapsed));
    setCollapsed(!collapsed);
  };
  return (
    <aside className={"vl-canvas-history" + (collapsed ? " vl-canvas-history--collapsed" : "")} aria-label="历史记录">
      <button type="button" className="vl-button vl-button--quiet" aria-label={collapsed ? "展开历史记录" : "收起历史记录"} onClick={toggle}>
        {collapsed ? <ChevronLeft size={15} aria-hidden="true" /> : <ChevronRight size={15} aria-hidden="true" />}
        {collapsed ? null : <span>历史记录</span>}
      </button>
      {collapsed ? null : (
        <ul className="vl-canvas-history__list">
          {history.map((entry) => (
            <li key={entry.id} draggable onDragStart={(event) => startDrag(event, entry)} data-history-id={entry.id}>
              {entry.kind === "image" ? (
                <img src={localMediaUrl(entry.reference.path)} alt={entry.title} />
              ) : (
                <video src={localMediaUrl(entry.reference.path)} muted preload="metadata" />
              )}
              <span className="vl-canvas-history__title">{entry.title}</span>
              <button type="button" className="vl-button vl-button--quiet" aria-label={"复制 " + entry.title} onClick={() => copyEntry(entry)}>
                <Copy size={13} aria-hidden="true" />
              </button>
            </li>
          ))}
        </ul>
      )}
    </aside>
  );
}
