// The layer list with its groups, and the selected layer's properties.

import { ArrowDown, ArrowUp, Copy, Eye, EyeOff, Folder, PenLine, Trash2, Ungroup } from "lucide-react";
import { BLEND_MODE_NAMES, BLEND_MODES, type EditorLayer } from "./composition";
import type { LayerEditor } from "./useLayerEditor";
import { Select } from "../../ui/Select";

function Slider({ label, value, min, max, step = 1, onChange }: { label: string; value: number; min: number; max: number; step?: number; onChange(value: number): void }) {
  return (
    <label className="vl-layer-field">
      <span>{label}</span>
      <input type="range" min={min} max={max} step={step} value={value} onChange={(event) => onChange(Number(event.target.value))} />
      <output>{value}</output>
    </label>
  );
}

function Properties({ layer, editor }: { layer: EditorLayer; editor: LayerEditor }) {
  const update = (change: Partial<EditorLayer>) => editor.layerActions.update(layer.id, change);
  return (
    <div className="vl-layer-properties">
      <Slider label="不透明度" value={Math.round(layer.opacity * 100)} min={0} max={100} onChange={(value) => update({ opacity: value / 100 })} />
      <label className="vl-layer-field">
        <span>混合模式</span>
        <Select label="混合模式" value={layer.blendMode} onChange={(value) => update({ blendMode: value as EditorLayer["blendMode"] })}>
          {BLEND_MODES.map((mode) => (
            <option key={mode} value={mode}>
              {BLEND_MODE_NAMES[mode]}
            </option>
          ))}
        </Select>
      </label>
      <Slider label="亮度" value={layer.adjustments.brightness} min={0} max={200} onChange={(brightness) => update({ adjustments: { ...layer.adjustments, brightness } })} />
      <Slider label="对比度" value={layer.adjustments.contrast} min={0} max={200} onChange={(contrast) => update({ adjustments: { ...layer.adjustments, contrast } })} />
      <Slider label="饱和度" value={layer.adjustments.saturation} min={0} max={200} onChange={(saturation) => update({ adjustments: { ...layer.adjustments, saturation } })} />
      <Slider label="旋转" value={layer.rotation} min={-180} max={180} onChange={(rotation) => update({ rotation })} />
      <div className="vl-layer-row">
        <button type="button" className="vl-button" onClick={() => update({ width: layer.width * 1.1, height: layer.height * 1.1 })}>
          放大
        </button>
        <button type="button" className="vl-button" onClick={() => update({ width: layer.width / 1.1, height: layer.height / 1.1 })}>
          缩小
        </button>
        <button type="button" className="vl-button" onClick={() => update({ flipX: !layer.flipX })}>
          水平翻转
        </button>
        <button type="button" className="vl-button" onClick={() => update({ flipY: !layer.flipY })}>
          垂直翻转
        </button>
      </div>
      <div className="vl-layer-row">
        <label>
          <input type="checkbox" checked={layer.style.shadow} onChange={(event) => update({ style: { ...layer.style, shadow: event.target.checked } })} /> 投影
        </label>
        <label>
          <input type="checkbox" checked={layer.style.stroke !== null} onChange={(event) => update({ style: { ...layer.style, stroke: event.target.checked ? "#ffffff" : null } })} /> 描边
        </label>
        <label>
          <input type="checkbox" checked={layer.style.overlay !== null} onChange={(event) => update({ style: { ...layer.style, overlay: event.target.checked ? "rgba(255, 80, 80, 0.35)" : null } })} /> 颜色叠加
        </label>
        <label>
          <input type="checkbox" checked={layer.maskEnabled} onChange={(event) => update({ maskEnabled: event.target.checked })} /> 蒙版
        </label>
      </div>
    </div>
  );
}

// The layers to group: the selected one and those picked with Ctrl or Shift in the list.
function chosenForGroup(editor: LayerEditor): string[] {
  return [...new Set([editor.selectedId, ...editor.pickedIds].filter((id): id is string => !!id))];
}

function GroupRow({ groupId, number, editor, members }: { groupId: string; number: number; editor: LayerEditor; members: EditorLayer[] }) {
  const locked = editor.busy !== null;
  const shown = members.some((layer) => layer.visible);
  return (
    <li className="vl-layer-group" data-group-id={groupId}>
      <button type="button" className="vl-layer-icon" aria-label={shown ? "隐藏编组" : "显示编组"} disabled={locked} onClick={() => editor.groupActions.toggleVisible(groupId)}>
        {shown ? <Eye size={14} /> : <EyeOff size={14} />}
      </button>
      <Folder size={14} />
      <span className="vl-layer-group__name">编组 {number}</span>
      <button type="button" className="vl-layer-icon" aria-label="编组上移" disabled={locked} onClick={() => editor.groupActions.move(groupId, "up")}>
        <ArrowUp size={14} />
      </button>
      <button type="button" className="vl-layer-icon" aria-label="编组下移" disabled={locked} onClick={() => editor.groupActions.move(groupId, "down")}>
        <ArrowDown size={14} />
      </button>
      <button type="button" className="vl-layer-icon" aria-label="取消编组" disabled={locked} onClick={() => editor.groupActions.ungroup(groupId)}>
        <Ungroup size={14} />
      </button>
    </li>
  );
}

export function LayerPanel({ editor }: { editor: LayerEditor }) {
  const { composition, selectedId } = editor;
  if (!composition) return null;
  const selected = composition.layers.find((layer) => layer.id === selectedId);
  const locked = editor.busy !== null;
  const forGroup = chosenForGroup(editor);
  const pick = (layer: EditorLayer, event: React.MouseEvent) => {
    if (event.ctrlKey || event.metaKey || event.shiftKey) {
      const picked = editor.pickedIds.includes(layer.id) ? editor.pickedIds.filter((id) => id !== layer.id) : [...editor.pickedIds, layer.id];
      editor.setPickedIds(picked);
      return;
    }
    editor.setPickedIds([]);
    editor.setSelectedId(layer.id);
  };
  const topFirst = [...composition.layers].reverse();
  const groupNumbers = new Map<string, number>();
  for (const layer of composition.layers) if (layer.groupId && !groupNumbers.has(layer.groupId)) groupNumbers.set(layer.groupId, groupNumbers.size + 1);
  const rows: React.ReactNode[] = [];
  topFirst.forEach((layer, at) => {
    if (layer.groupId && topFirst[at - 1]?.groupId !== layer.groupId) {
      const members = composition.layers.filter((candidate) => candidate.groupId === layer.groupId);
      rows.push(<GroupRow key={`group-${layer.groupId}`} groupId={layer.groupId} number={groupNumbers.get(layer.groupId)!} editor={editor} members={members} />);
    }
    const classes = ["vl-layer-item", layer.id === selectedId ? "vl-layer-item--selected" : "", editor.pickedIds.includes(layer.id) ? "vl-layer-item--picked" : "", layer.groupId ? "vl-layer-item--member" : ""];
    rows.push(
      <li key={layer.id} className={classes.filter(Boolean).join(" ")} data-layer-id={layer.id}>
        <button type="button" className="vl-layer-icon" aria-label={layer.visible ? "隐藏图层" : "显示图层"} disabled={locked} onClick={() => editor.layerActions.update(layer.id, { visible: !layer.visible })}>
          {layer.visible ? <Eye size={14} /> : <EyeOff size={14} />}
        </button>
        {/* A name too long for the row ends in an ellipsis; the whole name shows on hover. */}
        <button type="button" className="vl-layer-item__name" title={layer.name} onClick={(event) => pick(layer, event)}>
          <span className="vl-layer-item__label">{layer.name}</span>
        </button>
        {layer.paintOnly ? (
          <span className="vl-layer-badge" title="涂鸦图层" aria-label="涂鸦图层">
            <PenLine size={14} />
          </span>
        ) : null}
        <button type="button" className="vl-layer-icon" aria-label="上移" disabled={locked} onClick={() => editor.layerActions.move(layer.id, "up")}>
          <ArrowUp size={14} />
        </button>
        <button type="button" className="vl-layer-icon" aria-label="下移" disabled={locked} onClick={() => editor.layerActions.move(layer.id, "down")}>
          <ArrowDown size={14} />
        </button>
        <button type="button" className="vl-layer-icon" aria-label="复制图层" disabled={locked || composition.layers.length >= 24} onClick={() => editor.layerActions.duplicate(layer.id)}>
          <Copy size={14} />
        </button>
        <button type="button" className="vl-layer-icon" aria-label="删除图层" disabled={locked} onClick={() => editor.layerActions.remove(layer.id)}>
          <Trash2 size={14} />
        </button>
      </li>,
    );
  });
  return (
    <section className="vl-layer-panel" aria-label="图层">
      <header className="vl-layer-panel__title">
        图层 <small>{composition.layers.length}/24</small>
      </header>
      <div className="vl-layer-row">
        <button type="button" className="vl-button" disabled={locked || forGroup.length < 2} onClick={() => editor.groupActions.group(forGroup)}>
          编组
        </button>
        <small className="vl-layer-note">按住 Ctrl 或 Shift 点选多个图层</small>
      </div>
      <ol className="vl-layer-list">{rows}</ol>
      {selected ? <Properties layer={selected} editor={editor} /> : null}
    </section>
  );
}
