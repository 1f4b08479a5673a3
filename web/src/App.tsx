import { useEffect } from "react";
import { invoke, isDesktop } from "./bridge/ipc";

// The page's frame; the views are filled in by the application's parts. Its first call restores the session,
// as the start of the page always does.
export function App() {
  useEffect(() => {
    if (isDesktop()) invoke("load_platform_session").catch(() => undefined);
  }, []);
  return (
    <main className="app-shell" data-app="velmora">
      <h1>Velmora AI</h1>
    </main>
  );
}
