// The board's view while the user moves it lives in React Flow alone and reaches the canvas store once the move
// ends: a pan written to the store on every frame would redraw the whole page (and mark the project for saving)
// at each step of the pointer. A view the page sets itself (zoom buttons, wheel, fit, another project) goes the
// other way, from the store into React Flow.

import { useReactFlow, type Viewport as FlowViewport } from "@xyflow/react";
import { useCallback, useEffect, useRef, useState } from "react";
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
  // Both stay the same objects from one draw to the next: React Flow copies a changed handler into its own store,
  // which on a large board costs every node a check at each frame of a drag.
  const [defaultViewport] = useState(stored);
  const onMoveEnd = useCallback(
    (_event: MouseEvent | TouchEvent | null, viewport: FlowViewport) => {
      if (!sameViewport(viewport, latest.current)) store({ x: viewport.x, y: viewport.y, zoom: viewport.zoom });
    },
    [store],
  );
  return { defaultViewport, onMoveEnd };
}
