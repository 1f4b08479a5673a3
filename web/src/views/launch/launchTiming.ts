// When the launch screen leaves: at least a minimum time after the page first rendered, counted from then, so
// time already spent loading counts; with reduced motion sooner and without the fade.

export const LAUNCH_MINIMUM_MS = 1_400;
export const LAUNCH_MINIMUM_REDUCED_MS = 180;
export const LAUNCH_FADE_MS = 460;

export type LaunchPhase = "visible" | "leaving" | "hidden";

export interface LaunchStep {
  phase: Exclude<LaunchPhase, "visible">;
  afterMs: number; // from the moment the page became ready
}

export function launchSteps(startedAt: number, readyAt: number, reducedMotion: boolean): LaunchStep[] {
  const elapsed = readyAt - startedAt;
  if (reducedMotion) return [{ phase: "hidden", afterMs: Math.max(0, LAUNCH_MINIMUM_REDUCED_MS - elapsed) }];
  const leave = Math.max(0, LAUNCH_MINIMUM_MS - elapsed);
  return [
    { phase: "leaving", afterMs: leave },
    { phase: "hidden", afterMs: leave + LAUNCH_FADE_MS },
  ];
}

export function prefersReducedMotion(): boolean {
  return typeof window.matchMedia === "function" && window.matchMedia("(prefers-reduced-motion: reduce)").matches;
}
