// The value of the last committed render, for callbacks that outlive the render that made them (listeners,
// timers, flows that wait): they read it when they run instead of keeping the value they were made with.

import { useLayoutEffect, useRef } from "react";

export function useLatest<T>(value: T): { readonly current: T } {
  const latest = useRef(value);
  useLayoutEffect(() => {
    latest.current = value;
  }, [value]);
  return latest;
}
