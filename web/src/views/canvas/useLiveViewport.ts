// The board's view while the user moves it lives in React Flow alone and reaches the canvas store once the move
// ends: a pan written to the store on every frame would redraw the whole page (and mark the project for saving)
// at each step of the pointer. A view the page sets itself (zoom buttons, wheel, fit, another project) goes the
// other way, from the store into React Flow.

import { useReactFlow, type Viewport as FlowViewport } from "@xyflow/react";
import { useEffect, useRef } from "react";
import type { Viewport } from "./board/boardRecords";
import { sameViewport } from "./board/viewport";

export interface LiveViewport {
  // React Flow's view when it mounts; later views of the store are set on it.
  defaultViewport: Viewport;
  onMoveEnd(event: MouseEvent | TouchEvent | null, viewport: FlowViewport): void;
}

export function useLiveViewport(stored: Viewport, store: (viewport: Viewport) => void): LiveViewport {
  const flow = useReactFlow();
  const latest = useRef(stored);
  useEffect(() => {
    latest.current = stored;
    if (!sameViewport(flow.getViewport(), stored)) void flow.setViewport(stored);
  }, [flow, stored]);
  return {
    defaultViewport: stored,
    onMoveEnd: (_event, viewport) => {
      if (!sameViewport(viewport, latest.current)) store({ x: viewport.x, y: viewport.y, zoom: viewport.zoom });
    },
  };
}
