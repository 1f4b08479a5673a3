// The picture area: the rendered composition scaled to fit and moved by the hand, with the guides, the lasso,
// the crop frame with its handles and the selected layer's outline drawn over it; pointer gestures become pans,
// moves (snapping to guides), guide drags, crop frame drags, lassos and strokes.

import { useEffect, useMemo, useRef, useState } from "react";
import { canvasToLayerPixel, type Stroke } from "./composition";
import { CROP_HANDLES, dragCropFrame, presetRatio, type CropHandle } from "./cropFrame";
import { boxAround, snapToGuides } from "./guides";
import { movingTogether } from "./groups";
import type { Point } from "./regionField";
import type { Rect } from "./pixels";
import { activeTool, panBy, type Pan } from "./stageView";
import type { LayerEditor } from "./useLayerEditor";

const PADDING = 40;
// Screen pixels within which a dragged edge snaps onto a guide or the canvas's edge.
const SNAP_SCREEN_PIXELS = 8;
const HANDLE_SCREEN_PIXELS = 10;

function shownArea(width: number, height: number, frame: Rect | null): Rect {
  const left = Math.min(0, frame?.x ?? 0);
  const top = Math.min(0, frame?.y ?? 0);
  const right = Math.max(width, frame ? frame.x + frame.width : 0);
  const bottom = Math.max(height, frame ? frame.y + frame.height : 0);
  return { x: left - PADDING, y: top - PADDING, width: right - left + 2 * PADDING, height: bottom - top + 2 * PADDING };
}

type Drag =
  | { kind: "hand"; from: Point; panStart: Pan }
  | { kind: "move"; origin: Point; ids: string[]; offset: Point }
  | { kind: "guide"; index: number; position: number }
  // The view holds still while the frame is dragged, so the pointer keeps its place on the picture.
  | { kind: "crop"; handle: CropHandle; origin: Point; start: Rect; area: Rect }
  | { kind: "lasso" | "brush" | "eraser"; points: Point[] };

function handlePoint(frame: Rect, handle: Exclude<CropHandle, "body">): Point {
  const x = handle.includes("w") ? frame.x : handle.includes("e") ? frame.x + frame.width : frame.x + frame.width / 2;
  const y = handle.includes("n") ? frame.y : handle.includes("s") ? frame.y + frame.height : frame.y + frame.height / 2;
  return { x, y };
}

export function Stage({ editor, brushColor, brushSize }: { editor: LayerEditor; brushColor: string; brushSize: number }) {
  const { composition, selectedId, cropFrame, pan } = editor;
  const tool = activeTool(editor.tool, editor.spaceHeld);
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const holder = useRef<HTMLDivElement>(null);
  const [box, setBox] = useState({ width: 800, height: 600 });
  const [drag, setShownDrag] = useState<Drag | null>(null);
  // On a busy machine pointer events come faster than React renders, so a handler reading the rendered drag
  // would miss the moves before it and drop the layer short of where it was let go. Each event reads and
  // writes the drag here; the state only draws it.
  const dragNow = useRef<Drag | null>(null);
  const setDrag = (next: Drag | null) => {
    dragNow.current = next;
    setShownDrag(next);
  };

  useEffect(() => {
    const element = holder.current;
    if (!element) return;
    const observer = new ResizeObserver(() => setBox({ width: element.clientWidth, height: element.clientHeight }));
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  const fittedArea = composition ? shownArea(composition.width, composition.height, editor.tool === "crop" ? cropFrame : null) : { x: 0, y: 0, width: 1, height: 1 };
  const area = drag?.kind === "crop" ? drag.area : fittedArea;
  const scale = Math.min(box.width / area.width, box.height / area.height) || 1;
  const { render } = editor;
  const rendered = useMemo(() => render(), [render]);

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
  const snapReach = (event: React.PointerEvent) => (event.altKey ? 0 : SNAP_SCREEN_PIXELS / scale);
  const selected = composition.layers.find((layer) => layer.id === selectedId) ?? null;
  const frameSize = { width: area.width * scale, height: area.height * scale };

  const down = (event: React.PointerEvent) => {
    if (editor.busy || event.button !== 0) return;
    const point = toCanvas(event);
    const element = event.target as Element;
    const handle = element.closest("[data-crop-handle]")?.getAttribute("data-crop-handle") as CropHandle | null;
    const guide = element.closest("[data-guide-index]")?.getAttribute("data-guide-index");
    let next: Drag | null;
    if (tool === "hand") next = { kind: "hand", from: { x: event.clientX, y: event.clientY }, panStart: pan };
    else if (tool === "crop") next = handle && cropFrame ? { kind: "crop", handle, origin: point, start: cropFrame, area } : null;
    else if (tool === "move" && guide != null) {
      const index = Number(guide);
      next = { kind: "guide", index, position: composition.guides[index].position };
    } else if (tool === "move") next = selected ? { kind: "move", origin: point, ids: movingTogether(composition, selected.id), offset: { x: 0, y: 0 } } : null;
    else next = { kind: tool, points: [point] };
    if (!next) return;
    (event.target as Element).setPointerCapture?.(event.pointerId);
    setDrag(next);
  };

  const moveTo = (event: React.PointerEvent) => {
    const drag = dragNow.current;
    if (!drag) return;
    const point = toCanvas(event);
    switch (drag.kind) {
      case "hand":
        editor.setPan(panBy(drag.panStart, event.clientX - drag.from.x, event.clientY - drag.from.y, frameSize, box));
        return;
      case "move": {
        const start = boxAround(composition.layers.filter((layer) => drag.ids.includes(layer.id)));
        if (!start) return;
        const dx = point.x - drag.origin.x;
        const dy = point.y - drag.origin.y;
        const moved = { left: start.left + dx, top: start.top + dy, right: start.right + dx, bottom: start.bottom + dy };
        const pull = editor.guidesShown ? snapToGuides(moved, composition.guides, snapReach(event)) : { dx: 0, dy: 0 };
        setDrag({ ...drag, offset: { x: dx + pull.dx, y: dy + pull.dy } });
        return;
      }
      case "guide":
        setDrag({ ...drag, position: composition.guides[drag.index].axis === "vertical" ? point.x : point.y });
        return;
      case "crop":
        editor.setCropFrame(
          dragCropFrame({
            start: drag.start,
            handle: drag.handle,
            dx: point.x - drag.origin.x,
            dy: point.y - drag.origin.y,
            canvas: composition,
            ratio: presetRatio(editor.cropRatio),
            snapReach: snapReach(event),
          }),
        );
        return;
      default:
        setDrag({ ...drag, points: [...drag.points, point] });
    }
  };

  const up = (event: React.PointerEvent) => {
    // The release point counts even when no move event reported it.
    moveTo(event);
    const drag = dragNow.current;
    if (!drag) return;
    setDrag(null);
    if (drag.kind === "hand" || drag.kind === "crop") return;
    if (drag.kind === "move") {
      if (Math.abs(drag.offset.x) + Math.abs(drag.offset.y) > 0.5) editor.layerActions.shift(drag.ids, drag.offset.x, drag.offset.y);
      return;
    }
    if (drag.kind === "guide") {
      editor.guideActions.move(drag.index, drag.position, "remove");
      return;
    }
    const points = drag.points;
    if (drag.kind === "lasso") {
      if (points.length < 4) return;
      editor.apply((current) => ({ ...current, selection: points }));
      if (selected) editor.setAiTarget({ kind: "selection", layerId: selected.id, strokeIds: [] });
      return;
    }
    if (!selected) return;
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
  };

  const view = `${area.x} ${area.y} ${area.width} ${area.height}`;
  const offset = drag?.kind === "move" ? drag.offset : { x: 0, y: 0 };
  const outlined = drag?.kind === "move" ? composition.layers.filter((layer) => drag.ids.includes(layer.id)) : selected ? [selected] : [];
  const lasso = drag?.kind === "lasso" ? drag.points : composition.selection;
  const livePath = drag?.kind === "brush" || drag?.kind === "eraser" ? drag.points : null;
  const guides = composition.guides.map((guide, index) => (drag?.kind === "guide" && drag.index === index ? { ...guide, position: drag.position } : guide));
  const handleSize = HANDLE_SCREEN_PIXELS / scale;
  const stateClass = drag?.kind === "hand" ? " vl-layer-stage--panning" : "";
  return (
    // The whole stage takes the gestures, so the hand can grab the empty area around a picture panned aside.
    <div className={`vl-layer-stage vl-layer-stage--${tool}${stateClass}`} ref={holder} onPointerDown={down} onPointerMove={moveTo} onPointerUp={up} onPointerCancel={() => setDrag(null)}>
      <div className="vl-layer-stage__frame" style={{ width: frameSize.width, height: frameSize.height, transform: `translate(${pan.x}px, ${pan.y}px)` }}>
        <canvas ref={canvasRef} className="vl-layer-stage__canvas" aria-label="图层画布" />
        <svg
          className={`vl-layer-stage__overlay vl-layer-stage__overlay--${tool}`}
          viewBox={view}
          width={frameSize.width}
          height={frameSize.height}
          data-testid="layer-stage"
        >
          <rect x={0} y={0} width={composition.width} height={composition.height} className="vl-layer-stage__bounds" />
          {outlined.map((layer) => (
            <rect
              key={layer.id}
              transform={`translate(${layer.x + offset.x} ${layer.y + offset.y}) rotate(${layer.rotation})`}
              x={-layer.width / 2}
              y={-layer.height / 2}
              width={layer.width}
              height={layer.height}
              className="vl-layer-stage__selected"
            />
          ))}
          {editor.guidesShown
            ? guides.map((guide, index) => {
                const vertical = guide.axis === "vertical";
                const line = vertical
                  ? { x1: guide.position, x2: guide.position, y1: area.y, y2: area.y + area.height }
                  : { x1: area.x, x2: area.x + area.width, y1: guide.position, y2: guide.position };
                return (
                  <g key={index} data-guide-index={index} className={`vl-layer-stage__guide vl-layer-stage__guide--${guide.axis}`}>
                    <line {...line} className="vl-layer-stage__guide-line" />
                    <line {...line} className="vl-layer-stage__guide-grip" />
                  </g>
                );
              })
            : null}
          {lasso && lasso.length > 1 ? <polygon points={lasso.map((p) => `${p.x},${p.y}`).join(" ")} className="vl-layer-stage__lasso" /> : null}
          {livePath ? <polyline points={livePath.map((p) => `${p.x},${p.y}`).join(" ")} stroke={brushColor} strokeWidth={brushSize} fill="none" /> : null}
          {editor.tool === "crop" && cropFrame ? (
            <g className="vl-layer-stage__crop-frame">
              <rect x={cropFrame.x} y={cropFrame.y} width={cropFrame.width} height={cropFrame.height} className="vl-layer-stage__crop" data-crop-handle="body" />
              {CROP_HANDLES.map((handle) => {
                const at = handlePoint(cropFrame, handle);
                return (
                  <rect
                    key={handle}
                    x={at.x - handleSize / 2}
                    y={at.y - handleSize / 2}
                    width={handleSize}
                    height={handleSize}
                    className={`vl-layer-stage__crop-handle vl-layer-stage__crop-handle--${handle}`}
                    data-crop-handle={handle}
                  />
                );
              })}
            </g>
          ) : null}
        </svg>
      </div>
    </div>
  );
}
