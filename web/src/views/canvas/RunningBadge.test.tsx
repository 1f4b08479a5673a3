// The running badge's clock over the real React renderer, with the page's clock under the test's control: where
// each kind of run counts from, across a page change, and from zero again after the node was idle.
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { runMarks } from "./nodes/runMarks";
import { RunningBadge } from "./RunningBadge";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root | undefined;
let container: HTMLElement;

function show(props: { nodeId: string; running: boolean; since?: number }) {
  act(() => root!.render(<RunningBadge label="运行中" {...props} />));
  return container.textContent;
}

const mount = () => {
  container = document.createElement("div");
  root = createRoot(container);
};
const unmount = () => act(() => root?.unmount());
const wait = (ms: number) => act(() => vi.advanceTimersByTime(ms));

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date("2026-05-01T08:00:00Z"));
  mount();
});
afterEach(() => {
  unmount();
  vi.useRealTimers();
});

describe("the running badge", () => {
  it("counts a task's time from when the task was made", () => {
    expect(show({ nodeId: "out", running: true, since: Date.parse("2026-05-01T07:57:55Z") })).toBe("运行中 · 2:05");
    wait(1000);
    expect(container.textContent).toBe("运行中 · 2:06");
  });

  it("keeps counting a special node's run from its start when the board is shown again", () => {
    const token = runMarks.start("sb");
    expect(show({ nodeId: "sb", running: true })).toBe("运行中 · 0s");
    // Another page is shown for 65 seconds, then the board again.
    unmount();
    vi.advanceTimersByTime(65_000);
    mount();
    expect(show({ nodeId: "sb", running: true })).toBe("运行中 · 1:05");
    runMarks.finish("sb", token);
    expect(show({ nodeId: "sb", running: false })).toBe("");
  });

  it("counts a run without a start of its own from when it was first shown, and from zero after an idle spell", () => {
    expect(show({ nodeId: "img", running: true })).toBe("运行中 · 0s");
    wait(3000);
    expect(container.textContent).toBe("运行中 · 3s");
    expect(show({ nodeId: "img", running: false })).toBe("");
    wait(10_000);
    expect(show({ nodeId: "img", running: true })).toBe("运行中 · 0s");
  });
});
