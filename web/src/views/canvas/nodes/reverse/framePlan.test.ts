import { describe, expect, it } from "vitest";
import { keyFramePlan, steppedTime } from "./framePlan";

const rounded = (times: number[]) => times.map((time) => Math.round(time * 100) / 100);

describe("key-frame plan", () => {
  it.each([
    { duration: 3, count: 5, times: [0, 0.73, 1.46, 2.19, 2.92] },
    { duration: 0.05, count: 5, times: [0, 0, 0, 0, 0] },
    { duration: 0, count: 5, times: [0, 0, 0, 0, 0] },
    { duration: 6.2, count: 5, times: [0, 1.53, 3.06, 4.59, 6.12] },
    { duration: 10, count: 8 },
    { duration: 10.01, count: 9 },
    { duration: 22.5, count: 18 },
    { duration: 60, count: 18 },
    { duration: 3600, count: 18 },
  ])("$duration s gives $count frames", ({ duration, count, times }) => {
    const plan = keyFramePlan(duration);
    expect(plan).toHaveLength(count);
    if (times) expect(rounded(plan)).toEqual(times);
    expect(plan[0]).toBe(0);
    expect(plan.at(-1)).toBeCloseTo(Math.max(0, duration - 0.08));
    for (let i = 1; i < plan.length; i++) expect(plan[i]).toBeGreaterThanOrEqual(plan[i - 1]!);
  });
});

describe("frame stepper", () => {
  it.each([
    { current: 1, direction: 1 as const, duration: 10, expected: 1 + 1 / 30 },
    { current: 1, direction: -1 as const, duration: 10, expected: 1 - 1 / 30 },
    { current: 0.01, direction: -1 as const, duration: 10, expected: 0 },
    { current: 9.99, direction: 1 as const, duration: 10, expected: 9.999 },
    { current: 0, direction: 1 as const, duration: 0, expected: 0 },
  ])("$current by $direction within $duration s", ({ current, direction, duration, expected }) => {
    expect(steppedTime(current, direction, duration)).toBeCloseTo(expected, 9);
  });
});
