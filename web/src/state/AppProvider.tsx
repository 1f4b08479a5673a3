// The page's single state container. Every view reads it through `useApp`.

import { createContext, useContext, useEffect, useMemo, useState, useSyncExternalStore, type ReactNode } from "react";
import type { AppState } from "./appState";
import { exposeForAutomation } from "./automation";
import { createAppController, type AppActions, type AppController } from "./controller";
import { CanvasStore } from "./canvas/canvasStore";
import { CanvasStoreContext } from "./canvas/canvasStoreContext";
import { programProjectBridge } from "./canvas/projectList";
import { localStore } from "./webStorage";

export type AppContextValue = AppState & AppActions;

const AppContext = createContext<AppContextValue | null>(null);

export const OUTSIDE_PROVIDER_MESSAGE = "useApp must be used within AppProvider";

export function useApp(): AppContextValue {
  const value = useContext(AppContext);
  if (!value) throw new Error(OUTSIDE_PROVIDER_MESSAGE);
  return value;
}

export interface AppProviderProps {
  children: ReactNode;
  // Tests hand in a controller built over their own environment.
  controller?: AppController;
  // Tests hand in canvas projects over their own page storage.
  canvas?: CanvasStore;
}

export function AppProvider({ children, controller: given, canvas: givenCanvas }: AppProviderProps) {
  const [controller] = useState(() => given ?? createAppController());
  // The canvas projects live as long as the page: a run's answer can come back while another page is shown.
  const [canvas] = useState(
    () => givenCanvas ?? new CanvasStore({ bridge: programProjectBridge, storage: localStore(), notify: controller.actions.notify }),
  );
  const state = useSyncExternalStore(controller.subscribe, controller.getState);
  useEffect(() => {
    exposeForAutomation(controller, canvas);
    return controller.start();
  }, [controller, canvas]);
  const value = useMemo(() => ({ ...state, ...controller.actions }), [state, controller]);
  return (
    <AppContext.Provider value={value}>
      <CanvasStoreContext.Provider value={canvas}>{children}</CanvasStoreContext.Provider>
    </AppContext.Provider>
  );
}
