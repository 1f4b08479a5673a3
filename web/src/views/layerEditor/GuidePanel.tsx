// The guides: made here through the middle of the canvas, dragged on the picture with the move tool, placed
// exactly by number, shown or hidden (hidden guides pull nothing).

import { Trash2 } from "lucide-react";
import { useState } from "react";
import type { LayerEditor } from "./useLayerEditor";

const AXIS_NAMES = { horizontal: "水平", vertical: "垂直" } as const;

// A number typed is placed when the user presses Enter or leaves the field, so the digits typed on the way (or
// an emptied field) neither move the guide nor fill the undo history.
function PositionField({ label, position, disabled, onPlace }: { label: string; position: number; disabled: boolean; onPlace(position: number): void }) {
  const [draft, setDraft] = useState<string | null>(null);
  const place = () => {
    if (draft !== null && draft.trim() !== "" && Number.isFinite(Number(draft))) onPlace(Number(draft));
    setDraft(null);
  };
  return (
    <input
      className="vl-input vl-layer-guides__position"
      type="number"
      inputMode="numeric"
      aria-label={label}
      value={draft ?? position}
      disabled={disabled}
      onChange={(event) => setDraft(event.target.value)}
      onBlur={place}
      onKeyDown={(event) => {
        if (event.key === "Enter") place();
        if (event.key === "Escape") setDraft(null);
      }}
    />
  );
}

export function GuidePanel({ editor }: { editor: LayerEditor }) {
  const { composition } = editor;
  if (!composition) return null;
  const locked = editor.busy !== null;
  return (
    <section className="vl-layer-guides" aria-label="参考线">
      <div className="vl-layer-row">
        <strong>参考线</strong>
        <button type="button" className="vl-button" disabled={locked} onClick={() => editor.guideActions.add("horizontal")}>
          添加水平参考线
        </button>
        <button type="button" className="vl-button" disabled={locked} onClick={() => editor.guideActions.add("vertical")}>
          添加垂直参考线
        </button>
        <label>
          <input type="checkbox" checked={editor.guidesShown} onChange={(event) => editor.setGuidesShown(event.target.checked)} /> 显示参考线
        </label>
      </div>
      {composition.guides.length > 0 ? (
        <ol>
          {composition.guides.map((guide, index) => (
            <li key={index} className="vl-layer-row">
              <label className="vl-layer-field">
                <span>{AXIS_NAMES[guide.axis]}</span>
                <PositionField
                  label={`${AXIS_NAMES[guide.axis]}参考线位置`}
                  position={guide.position}
                  disabled={locked}
                  onPlace={(position) => editor.guideActions.move(index, position, "clamp")}
                />
              </label>
              <button type="button" className="vl-layer-icon" aria-label="删除参考线" disabled={locked} onClick={() => editor.guideActions.remove(index)}>
                <Trash2 size={14} />
              </button>
            </li>
          ))}
        </ol>
      ) : null}
    </section>
  );
}
