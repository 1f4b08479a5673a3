// Paste and drops on the board: text becomes a prompt node, images from the clipboard media nodes, and a
// history entry (pasted or dragged from the history panel) a node holding its picture, each where the pointer
// last was.

import { useEffect, useEffectEvent, useRef, type DragEvent } from "react";
import { importClipboardImages } from "../../bridge/commands/media";
import { errorText } from "../../lib/errorText";
import { typingInto } from "../../lib/keyTable";
import { useApp } from "../../state/AppProvider";
import type { BoardId, CanvasProject, HistoryEntry } from "./board/boardRecords";
import {
  HISTORY_DRAG_TYPE,
  IMAGES_PASTE_FAILED,
  TEXT_PASTE_NOTICE,
  historyPasteNotice,
  imagesPasteNotice,
  pasteAction,
  placeMedia,
  placePromptText,
} from "./board/paste";
import { readHistoryClip } from "./HistoryPanel";

export interface PasteTarget {
  board: BoardId;
  selected: readonly string[];
  current(): CanvasProject;
  change(update: (project: CanvasProject) => CanvasProject): void;
  // Where the board's surface sits on the screen.
  screen(): { left: number; top: number };
}

export function useBoardPaste({ board, selected, current, change, screen }: PasteTarget) {
  const { notify } = useApp();
  const lastPointer = useRef({ x: 0, y: 0 });
  const worldAt = (client: { x: number; y: number }) => {
    const box = screen();
    const { x, y, zoom } = current().viewport;
    return { x: (client.x - box.left - x) / zoom, y: (client.y - box.top - y) / zoom };
  };
  const placement = (client: { x: number; y: number }) => ({
    board,
    selected,
    position: worldAt(client),
    newId: () => crypto.randomUUID(),
    now: new Date().toISOString(),
  });
  const placeEntry = (entry: HistoryEntry, client: { x: number; y: number }) => {
    change((current) => placeMedia(current, [{ ...entry.reference, id: crypto.randomUUID() }], placement(client)));
    const notice = historyPasteNotice(entry, board);
    notify("success", notice.title, notice.message);
  };

  const onPaste = useEffectEvent((event: ClipboardEvent) => {
    if (typingInto(event.target) || !event.clipboardData) return;
    const files = [...event.clipboardData.files].filter((file) => file.type.startsWith("image/"));
    const action = pasteAction({ text: event.clipboardData.getData("text/plain"), imageCount: files.length }, readHistoryClip(), Date.now());
    if (action.kind === "nothing") return;
    event.preventDefault();
    const at = placement(lastPointer.current);
    if (action.kind === "history") placeEntry(action.entry, lastPointer.current);
    else if (action.kind === "text") {
      change((current) => placePromptText(current, action.text, at));
      notify("success", TEXT_PASTE_NOTICE.title, TEXT_PASTE_NOTICE.message);
    } else {
      importClipboardImages(files)
        .then((references) => {
          change((current) => placeMedia(current, references, at));
          const notice = imagesPasteNotice(references.length);
          notify("success", notice.title, notice.message);
        })
        .catch((failure) => notify("error", IMAGES_PASTE_FAILED, errorText(failure)));
    }
  });
  useEffect(() => {
    const onMove = (event: PointerEvent) => (lastPointer.current = { x: event.clientX, y: event.clientY });
    window.addEventListener("paste", onPaste);
    window.addEventListener("pointermove", onMove);
    return () => {
      window.removeEventListener("paste", onPaste);
      window.removeEventListener("pointermove", onMove);
    };
  }, []);

  const dragOver = (event: DragEvent<HTMLDivElement>) => {
    if (event.dataTransfer.types.includes(HISTORY_DRAG_TYPE)) event.preventDefault();
  };
  const drop = (event: DragEvent<HTMLDivElement>) => {
    const text = event.dataTransfer.getData(HISTORY_DRAG_TYPE);
    if (!text) return;
    event.preventDefault();
    try {
      placeEntry(JSON.parse(text) as HistoryEntry, { x: event.clientX, y: event.clientY });
    } catch {
      // not one of our entries
    }
  };

  return { dragOver, drop };
}
