// Where the key frames of a video are taken, and how the frame stepper moves through it.

const MIN_FRAMES = 5;
const MAX_FRAMES = 18;
// The very last instant of a file often has no decodable picture; the plan stays a little short of it.
const END_MARGIN = 0.08;

export function keyFramePlan(duration: number): number[] {
  const count = Math.min(MAX_FRAMES, Math.max(MIN_FRAMES, Math.ceil(0.8 * duration)));
  const last = Math.max(0, duration - END_MARGIN);
  return Array.from({ length: count }, (_, index) => (last * index) / Math.max(1, count - 1));
}

export const FRAME_STEP_SECONDS = 1 / 30;

// One frame back or forward, kept within the video.
export function steppedTime(current: number, direction: -1 | 1, duration: number): number {
  const upper = Math.max(0, duration - 0.001);
  return Math.min(upper, Math.max(0, current + direction * FRAME_STEP_SECONDS));
}
