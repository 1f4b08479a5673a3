// Closes a popover on a mouse press outside its area and, when asked, on Escape.

import { useEffect, type RefObject } from "react";

export function useDismissal(open: boolean, area: RefObject<HTMLElement | null>, close: () => void, options: { escape?: boolean } = {}) {
  useEffect(() => {
    if (!open) return;
    const onPress = (event: MouseEvent) => {
      if (area.current && !area.current.contains(event.target as Node)) close();
    };
    const onKey = (event: KeyboardEvent) => {
      if (options.escape && event.key === "Escape") close();
    };
    document.addEventListener("mousedown", onPress);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("mousedown", onPress);
      document.removeEventListener("keydown", onKey);
    };
  });
}
