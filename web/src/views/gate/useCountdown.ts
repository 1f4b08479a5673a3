// The seconds before another e-mail code may be asked for; the timer runs only while there are any.

import { useEffect, useState } from "react";

export function useCountdown(): [number, (seconds: number) => void] {
  const [left, setLeft] = useState(0);
  useEffect(() => {
    if (left <= 0) return;
    const timer = setTimeout(() => setLeft((value) => Math.max(0, value - 1)), 1_000);
    return () => clearTimeout(timer);
  }, [left]);
  return [left, setLeft];
}
