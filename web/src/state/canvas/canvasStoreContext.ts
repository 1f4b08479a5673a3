// The app's canvas store, handed to the views that show or change canvas projects.

import { createContext, useContext } from "react";
import type { CanvasStore } from "./canvasStore";

export const CanvasStoreContext = createContext<CanvasStore | null>(null);

export function useCanvasStore(): CanvasStore {
  const store = useContext(CanvasStoreContext);
  if (!store) throw new Error("the canvas views need the app's CanvasStoreContext");
  return store;
}
