// The box of the node under a resize handle while the handle is held: the board draws it at once, and the
// project record takes it only when the handle is let go (one step to undo, not one per pointer move).

export interface LiveBox {
  id: string;
  x: number;
  y: number;
  width: number;
  height: number;
}

let liveBox: LiveBox | null = null;
const listeners = new Set<() => void>();

export const liveResize = {
  show(box: LiveBox | null) {
    liveBox = box;
    for (const listener of listeners) listener();
  },
  current: () => liveBox,
  subscribe(listener: () => void) {
    listeners.add(listener);
    return () => {
      listeners.delete(listener);
    };
  },
};
