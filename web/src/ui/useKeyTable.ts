// Listens for an editor's shortcuts while it is shown. The listener is attached once and reads the editor as it
// stands when a key arrives, so a playing or dragging editor does not attach it anew at every frame.

import { useEffect, useEffectEvent } from "react";
import { keyAction, keyPressOf, type KeyBinding } from "../lib/keyTable";

// `run` answers "ignored" when the action does nothing as the editor stands; the key then keeps its own effect.
export function useKeyTable<A>(table: readonly KeyBinding<A>[], run: (action: A, event: KeyboardEvent) => void | "ignored"): void {
  const onKey = useEffectEvent((event: KeyboardEvent) => {
    const action = keyAction(table, keyPressOf(event));
    if (action !== null && run(action, event) !== "ignored") event.preventDefault();
  });
  useEffect(() => {
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
}
