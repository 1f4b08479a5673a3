// How long a node has been running, as its badge counts it: seconds below a minute, minutes and two-digit
// seconds below a hundred minutes, whole minutes beyond.

export function elapsedText(milliseconds: number): string {
  // A start stamped a little ahead of this page's clock still reads as just started.
  const seconds = Number.isFinite(milliseconds) ? Math.max(0, Math.floor(milliseconds / 1000)) : 0;
  if (seconds < 60) return `${seconds}s`;
  const minutes = Math.floor(seconds / 60);
  if (minutes < 100) return `${minutes}:${String(seconds % 60).padStart(2, "0")}`;
  return `${minutes}m`;
}
