import { describe, expect, it } from "vitest";
import { launchSteps } from "./launchTiming";

describe("when the launch screen leaves", () => {
  it("stays at least 1.4 s, then fades for 0.46 s; time already spent counts", () => {
    expect(launchSteps(0, 300, false)).toEqual([
      { phase: "leaving", afterMs: 1_100 },
      { phase: "hidden", afterMs: 1_560 },
    ]);
    expect(launchSteps(0, 5_000, false)).toEqual([
      { phase: "leaving", afterMs: 0 },
      { phase: "hidden", afterMs: 460 },
    ]);
  });

  it("with reduced motion hides after 180 ms, at once when the page took longer, without fading", () => {
    expect(launchSteps(1_000, 1_100, true)).toEqual([{ phase: "hidden", afterMs: 80 }]);
    expect(launchSteps(1_000, 1_500, true)).toEqual([{ phase: "hidden", afterMs: 0 }]);
  });
});
