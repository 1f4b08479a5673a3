// The window frame a view embeds: with the custom window frame a title bar, a scrolling content area and the
// resize handles (none while maximised); with the platform's frame the content alone. The shell layout and the
// account gate's screens each embed one and keep their own maximised flag.

import type { ReactNode } from "react";
import { WindowResizeHandles, WindowTitleBar, useMaximizedFlag } from "./WindowTitleBar";
import { currentFrameMode } from "./windowFrame";
import "./frame.css";

export function WindowFrame({ children }: { children: ReactNode }) {
  const [maximized, setMaximized] = useMaximizedFlag();
  if (currentFrameMode() !== "custom") return <>{children}</>;
  return (
    <div className={"vl-window-frame" + (maximized ? " vl-window-frame--maximized" : "")}>
      <WindowTitleBar onMaximizedChange={setMaximized} />
      <div className="vl-window-frame__content">{children}</div>
      <WindowResizeHandles disabled={maximized} />
    </div>
  );
}

// Around the sign-in, status and loading screens of the account gate.
export const AccountWindowFrame = WindowFrame;
