// The draft's references: a preview, the alias the prompt can use, the role the position gives, removal, and
// reordering by dragging a card onto another one; a picture's menu saves it as a template or runs an image
// processing preset on it.

import { Music, Plus, X } from "lucide-react";
import { useRef, useState, type PointerEvent } from "react";
import { localMediaUrl } from "../../bridge/media";
import type { ImagePromptPreset } from "../../bridge/settingsRecords";
import type { MediaReference } from "../../bridge/workRecords";
import { dragStarted, duplicateAliasIds, referenceLabel } from "./references";

const ROLE_LABELS: Record<string, string> = { first_frame: "首帧", last_frame: "尾帧" };
export const REFERENCE_INDEX_ATTRIBUTE = "data-reference-index";

export interface ReferenceListProps {
  references: readonly MediaReference[];
  limit: number;
  processingIds: readonly string[];
  onAdd(): void;
  onAlias(id: string, text: string): void;
  onRemove(id: string): void;
  onMove(from: number, to: number): void;
  onSaveTemplate(reference: MediaReference): void;
  presets: readonly ImagePromptPreset[];
  onPreset(reference: MediaReference, preset: ImagePromptPreset): void;
}

function Preview({ reference }: { reference: MediaReference }) {
  if (reference.kind === "image") return <img src={localMediaUrl(reference.path)} alt="" draggable={false} />;
  if (reference.kind === "video") return <video src={localMediaUrl(reference.path)} muted preload="metadata" />;
  return <Music size={28} aria-hidden="true" />;
}

// The card under the pointer, by its position in the list.
function indexAt(x: number, y: number): number | null {
  const card = document.elementFromPoint(x, y)?.closest(`[${REFERENCE_INDEX_ATTRIBUTE}]`);
  const value = card?.getAttribute(REFERENCE_INDEX_ATTRIBUTE);
  return value == null ? null : Number(value);
}

export function ReferenceList({ references, limit, processingIds, onAdd, onAlias, onRemove, onMove, onSaveTemplate, presets, onPreset }: ReferenceListProps) {
  const duplicates = duplicateAliasIds(references);
  const drag = useRef<{ from: number; x: number; y: number; moving: boolean } | null>(null);
  const [dragging, setDragging] = useState<number | null>(null);
  const [menu, setMenu] = useState<{ reference: MediaReference; x: number; y: number } | null>(null);

  const pointerDown = (index: number, event: PointerEvent<HTMLElement>) => {
    if (event.button !== 0 || (event.target as HTMLElement).closest("input, button")) return;
    drag.current = { from: index, x: event.clientX, y: event.clientY, moving: false };
    event.currentTarget.setPointerCapture?.(event.pointerId);
  };
  const pointerMove = (event: PointerEvent<HTMLElement>) => {
    const current = drag.current;
    if (!current || current.moving || !dragStarted(event.clientX - current.x, event.clientY - current.y)) return;
    current.moving = true;
    setDragging(current.from);
  };
  const pointerUp = (event: PointerEvent<HTMLElement>) => {
    const current = drag.current;
    drag.current = null;
    setDragging(null);
    if (!current?.moving) return;
    const target = indexAt(event.clientX, event.clientY);
    if (target !== null) onMove(current.from, target);
  };

  return (
    <div className="vl-create__references" onClick={() => setMenu(null)}>
      {references.map((reference, index) => (
        <article
          key={reference.id}
          className={"vl-reference" + (dragging === index ? " vl-reference--dragging" : "")}
          {...{ [REFERENCE_INDEX_ATTRIBUTE]: index }}
          data-reference-id={reference.id}
          onPointerDown={(event) => pointerDown(index, event)}
          onPointerMove={pointerMove}
          onPointerUp={pointerUp}
          onContextMenu={(event) => {
            if (reference.kind !== "image") return;
            event.preventDefault();
            setMenu({ reference, x: event.clientX, y: event.clientY });
          }}
        >
          <div className="vl-reference__preview">
            <Preview reference={reference} />
            {reference.role && ROLE_LABELS[reference.role] ? <span className="vl-reference__role">{ROLE_LABELS[reference.role]}</span> : null}
            {processingIds.includes(reference.id) ? <span className="vl-reference__busy">处理中</span> : null}
            <button type="button" className="vl-reference__remove" aria-label={"移除素材 " + reference.name} title="移除素材" onClick={() => onRemove(reference.id)}>
              <X size={13} aria-hidden="true" />
            </button>
          </div>
          <span className="vl-reference__name" title={reference.name}>
            {reference.name}
          </span>
          <input
            className={"vl-input vl-reference__alias" + (duplicates.has(reference.id) ? " vl-reference__alias--duplicate" : "")}
            aria-label={"素材称呼 " + reference.name}
            placeholder={referenceLabel(references, index)}
            value={reference.alias ?? ""}
            onChange={(event) => onAlias(reference.id, event.target.value)}
          />
        </article>
      ))}
      {references.length < limit ? (
        <button type="button" className="vl-reference vl-reference--add" aria-label="添加素材" onClick={onAdd}>
          <Plus size={20} aria-hidden="true" />
          <span>添加素材</span>
          <small>
            {references.length}/{limit}
          </small>
        </button>
      ) : null}
      {menu ? (
        <div className="vl-create__menu" role="menu" style={{ left: menu.x, top: menu.y }}>
          <button
            type="button"
            role="menuitem"
            onClick={() => {
              setMenu(null);
              onSaveTemplate(menu.reference);
            }}
          >
            保存到素材库
          </button>
          {presets.map((preset) => (
            <button
              key={preset.id}
              type="button"
              role="menuitem"
              disabled={processingIds.includes(menu.reference.id)}
              onClick={() => {
                setMenu(null);
                onPreset(menu.reference, preset);
              }}
            >
              {preset.name}
            </button>
          ))}
        </div>
      ) : null}
    </div>
  );
}
