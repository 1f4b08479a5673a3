// The picture area: the rendered composition scaled to fit, with the lasso, the crop frame and the selected
// layer's outline drawn over it; pointer gestures become moves, lassos and strokes.

import { useEffect, useMemo, useRef, useState } from "react";
import { canvasToLayerPixel, type Stroke } from "./composition";
import type { Point } from "./regionField";
import type { Rect } from "./pixels";
import type { LayerEditor } from "./useLayerEditor";

const PADDING = 40;

function shownArea(width: number, height: number, frame: Rect | null): Rect {
  const left = Math.min(0, frame?.x ?? 0);
  const top = Math.min(0, frame?.y ?? 0);
  const right = Math.max(width, frame ? frame.x + frame.width : 0);
  const bottom = Math.max(height, frame ? frame.y + frame.height : 0);
  return { x: left - PADDING, y: top - PADDING, width: right - left + 2 * PADDING, height: bottom - top + 2 * PADDING };
}

export function Stage({ editor, brushColor, brushSize }: { editor: LayerEditor; brushColor: string; brushSize: number }) {
  const { composition, tool, selectedId, cropFrame } = editor;
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const holder = useRef<HTMLDivElement>(null);
  const [box, setBox] = useState({ width: 800, height: 600 });
  const [drag, setDrag] = useState<{ kind: Tool; points: Point[]; origin?: Point; layerStart?: Point } | null>(null);
  type Tool = LayerEditor["tool"];

  useEffect(() => {
    const element = holder.current;
    if (!element) return;
    const observer = new ResizeObserver(() => setBox({ width: element.clientWidth, height: element.clientHeight }));
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  const area = composition ? shownArea(composition.width, composition.height, tool === "crop" ? cropFrame : null) : { x: 0, y: 0, width: 1, height: 1 };
  const scale = Math.min(box.width / area.width, box.height / area.height) || 1;
  const rendered = useMemo(() => editor.render(), [editor.render]);

  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas || !composition) return;
    canvas.width = Math.max(1, Math.round(area.width * scale));
    canvas.height = Math.max(1, Math.round(area.height * scale));
    const context = canvas.getContext("2d")!;
    context.clearRect(0, 0, canvas.width, canvas.height);
    context.save();
    context.scale(scale, scale);
    context.translate(-area.x, -area.y);
    context.fillStyle = "#ffffff";
    context.fillRect(0, 0, composition.width, composition.height);
    if (rendered) context.drawImage(rendered, 0, 0);
    context.restore();
  }, [area.height, area.width, area.x, area.y, composition, rendered, scale]);

  if (!composition) return <div className="vl-layer-stage" ref={holder} />;

  const toCanvas = (event: React.PointerEvent): Point => {
    const bounds = canvasRef.current!.getBoundingClientRect();
    return { x: (event.clientX - bounds.left) / scale + area.x, y: (event.clientY - bounds.top) / scale + area.y };
  };
  const selected = composition.layers.find((layer) => layer.id === selectedId) ?? null;

  const down = (event: React.PointerEvent) => {
    if (editor.busy || tool === "crop") return;
    (event.target as Element).setPointerCapture?.(event.pointerId);
    const point = toCanvas(event);
    setDrag({ kind: tool, points: [point], origin: point, layerStart: selected ? { x: selected.x, y: selected.y } : undefined });
  };
  const moveTo = (event: React.PointerEvent) => {
    if (!drag) return;
    const point = toCanvas(event);
    if (drag.kind === "move" && selected && drag.origin && drag.layerStart) {
      setDrag({ ...drag, points: [point] });
      return;
    }
    setDrag({ ...drag, points: [...drag.points, point] });
  };
  const up = (event: React.PointerEvent) => {
    if (!drag) return;
    const point = toCanvas(event);
    setDrag(null);
    if (drag.kind === "move" && selected && drag.origin && drag.layerStart) {
      const dx = point.x - drag.origin.x;
      const dy = point.y - drag.origin.y;
      if (Math.abs(dx) + Math.abs(dy) > 0.5) editor.layerActions.update(selected.id, { x: drag.layerStart.x + dx, y: drag.layerStart.y + dy });
      return;
    }
    const points = [...drag.points, point];
    if (drag.kind === "lasso") {
      if (points.length < 4) return;
      editor.apply((current) => ({ ...current, selection: points }));
      if (selected) editor.setAiTarget({ kind: "selection", layerId: selected.id, strokeIds: [] });
      return;
    }
    if ((drag.kind === "brush" || drag.kind === "eraser") && selected) {
      const stroke: Stroke = {
        id: editor.newStrokeId(),
        points: points.map((p) => canvasToLayerPixel(selected, selected.width, selected.height, p)),
        color: brushColor,
        size: brushSize,
        layerWidth: selected.width,
        layerHeight: selected.height,
      };
      if (drag.kind === "eraser") {
        editor.layerActions.update(selected.id, { maskEnabled: true, maskStrokes: [...selected.maskStrokes, stroke] });
        return;
      }
      editor.layerActions.update(selected.id, { paintStrokes: [...selected.paintStrokes, stroke] });
      const joined = editor.aiTarget?.kind === "sketch" && editor.aiTarget.layerId === selected.id ? editor.aiTarget.strokeIds : [];
      editor.setAiTarget({ kind: "sketch", layerId: selected.id, strokeIds: [...joined, stroke.id] });
    }
  };

  const view = `${area.x} ${area.y} ${area.width} ${area.height}`;
  const outline = selected
    ? `translate(${selected.x} ${selected.y}) rotate(${selected.rotation})`
    : undefined;
  const lasso = drag?.kind === "lasso" ? drag.points : composition.selection;
  const livePath = drag && (drag.kind === "brush" || drag.kind === "eraser") ? drag.points : null;
  return (
    <div className="vl-layer-stage" ref={holder}>
      <div className="vl-layer-stage__frame" style={{ width: area.width * scale, height: area.height * scale }}>
        <canvas ref={canvasRef} className="vl-layer-stage__canvas" aria-label="图层画布" />
        <svg
          className={`vl-layer-stage__overlay vl-layer-stage__overlay--${tool}`}
          viewBox={view}
          width={area.width * scale}
          height={area.height * scale}
          onPointerDown={down}
          onPointerMove={moveTo}
          onPointerUp={up}
          data-testid="layer-stage"
        >
          <rect x={0} y={0} width={composition.width} height={composition.height} className="vl-layer-stage__bounds" />
          {selected && outline ? (
            <rect transform={outline} x={-selected.width / 2} y={-selected.height / 2} width={selected.width} height={selected.height} className="vl-layer-stage__selected" />
          ) : null}
          {lasso && lasso.length > 1 ? <polygon points={lasso.map((p) => `${p.x},${p.y}`).join(" ")} className="vl-layer-stage__lasso" /> : null}
          {livePath ? <polyline points={livePath.map((p) => `${p.x},${p.y}`).join(" ")} stroke={brushColor} strokeWidth={brushSize} fill="none" /> : null}
          {tool === "crop" && cropFrame ? (
            <rect x={cropFrame.x} y={cropFrame.y} width={cropFrame.width} height={cropFrame.height} className="vl-layer-stage__crop" />
          ) : null}
        </svg>
      </div>
    </div>
  );
}
