import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./platform/automation";
import { AppProvider } from "./state/AppProvider";
import "./styles.css";
import { AppRoot } from "./views/launch/AppRoot";
import { applyFrameMode, frameModeOf } from "./views/frame/windowFrame";

// The frame mode is decided once, before the first render, and never changes while the page lives.
applyFrameMode(frameModeOf(navigator.userAgent, location.search));

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <AppProvider>
      <AppRoot />
    </AppProvider>
  </StrictMode>,
);
