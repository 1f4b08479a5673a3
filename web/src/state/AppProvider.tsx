// The page's single state container. Every view reads it through `useApp`.

import { createContext, useContext, useEffect, useMemo, useState, useSyncExternalStore, type ReactNode } from "react";
import type { AppState } from "./appState";
import { exposeForAutomation } from "./automation";
import { createAppController, type AppActions, type AppController } from "./controller";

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
}

export function AppProvider({ children, controller: given }: AppProviderProps) {
  const [controller] = useState(() => given ?? createAppController());
  const state = useSyncExternalStore(controller.subscribe, controller.getState);
  useEffect(() => {
    exposeForAutomation(controller);
    return controller.start();
  }, [controller]);
  const value = useMemo(() => ({ ...state, ...controller.actions }), [state, controller]);
  return <AppContext.Provider value={value}>{children}</AppContext.Provider>;
}
