// A menu or panel that closes when the user presses outside it or presses Escape. Presses are caught on their
// way down, because the canvas's board stops mouse presses from bubbling.

import { useEffect, useEffectEvent, type RefObject } from "react";

export function useDismiss(open: boolean, area: RefObject<HTMLElement | null>, close: () => void): void {
  const onClose = useEffectEvent(close);
  useEffect(() => {
    if (!open) return;
    const onPress = (event: PointerEvent) => {
      if (area.current && !area.current.contains(event.target as Node)) onClose();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") onClose();
    };
    document.addEventListener("pointerdown", onPress, true);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("pointerdown", onPress, true);
      document.removeEventListener("keydown", onKey);
    };
  }, [open, area]);
}
