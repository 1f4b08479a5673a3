// Closes a popover on a mouse press outside its area and, when asked, on Escape.

import { useEffect, useEffectEvent, type RefObject } from "react";

export function useDismissal(open: boolean, area: RefObject<HTMLElement | null>, close: () => void, options: { escape?: boolean } = {}) {
  const closeNow = useEffectEvent(close);
  const escapeCloses = options.escape ?? false;
  useEffect(() => {
    if (!open) return;
    const onPress = (event: MouseEvent) => {
      if (area.current && !area.current.contains(event.target as Node)) closeNow();
    };
    const onKey = (event: KeyboardEvent) => {
      if (escapeCloses && event.key === "Escape") closeNow();
    };
    document.addEventListener("mousedown", onPress);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("mousedown", onPress);
      document.removeEventListener("keydown", onKey);
    };
  }, [open, area, escapeCloses]);
}
