// Where the picture sits in the stage: fitted and centred, then moved by the hand tool. The pan is held so that
// a strip of the picture always stays in reach, however far it is dragged.

export interface Pan {
  x: number;
  y: number;
}

export const FITTED: Pan = { x: 0, y: 0 };
// Screen pixels of the picture that stay inside the stage on each axis.
export const KEPT_IN_VIEW = 48;

export interface Size {
  width: number;
  height: number;
}

function limit(offset: number, frame: number, stage: number): number {
  const reach = Math.max(0, (stage + frame) / 2 - Math.min(KEPT_IN_VIEW, frame, stage));
  return Math.min(reach, Math.max(-reach, offset));
}

// The pan after dragging by (dx, dy) screen pixels, with the picture (`frame`, centred in `stage`) kept in view.
export function panBy(pan: Pan, dx: number, dy: number, frame: Size, stage: Size): Pan {
  return { x: limit(pan.x + dx, frame.width, stage.width), y: limit(pan.y + dy, frame.height, stage.height) };
}

// The tool the pointer acts with: holding Space borrows the hand whatever tool is chosen.
export function activeTool<T extends string>(chosen: T, spaceHeld: boolean): T | "hand" {
  return spaceHeld ? "hand" : chosen;
}
