// The page's own title bar over a fake bridge: what it asks of the window and what it shows.
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installFakeBridge, type FakeBridge } from "../../bridge/testing/fakeBridge";
import { WindowFrame } from "./AccountWindowFrame";
import { applyFrameMode } from "./windowFrame";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let bridge: FakeBridge;
let maximized = false;
let container: HTMLElement;
let root: Root;

const flush = () => act(async () => new Promise((resolve) => setTimeout(resolve, 0)));

async function render() {
  container = document.createElement("div");
  document.body.append(container);
  root = createRoot(container);
  await act(async () => root.render(<WindowFrame><p>content</p></WindowFrame>));
  await flush();
}

function pressDragRegion(init: MouseEventInit) {
  const region = container.querySelector(".vl-titlebar__drag")!;
  return act(async () => {
    region.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, ...init }));
  });
}

const windowCalls = () => bridge.commands().filter((name) => name !== "plugin:window|is_maximized");

beforeEach(() => {
  maximized = false;
  bridge = installFakeBridge({
    "plugin:window|is_maximized": () => maximized,
    "plugin:window|toggle_maximize": () => ((maximized = !maximized), null),
    "plugin:window|start_dragging": () => null,
    "plugin:window|start_resize_dragging": () => null,
  });
});

afterEach(() => {
  act(() => root.unmount());
  container.remove();
  bridge.remove();
  applyFrameMode("native");
});

describe("the custom window frame", () => {
  it("maximises on a double click, restores on the next, and ignores other buttons", async () => {
    applyFrameMode("custom");
    await render();
    expect(container.querySelectorAll(".vl-resize-handle")).toHaveLength(8);

    await pressDragRegion({ button: 0, detail: 1 });
    await pressDragRegion({ button: 2, detail: 1 });
    await pressDragRegion({ button: 0, detail: 2 });
    await flush();
    expect(windowCalls()).toEqual(["plugin:window|start_dragging", "plugin:window|toggle_maximize"]);
    expect(document.documentElement.dataset.windowMaximized).toBe("true");
    // While maximised: no handles, square corners, and the button offers to restore.
    expect(container.querySelectorAll(".vl-resize-handle")).toHaveLength(0);
    expect(container.querySelector(".vl-window-frame--maximized")).not.toBeNull();
    expect(container.querySelector('[aria-label="还原窗口"]')).not.toBeNull();

    await pressDragRegion({ button: 0, detail: 2 });
    await flush();
    expect(document.documentElement.dataset.windowMaximized).toBe("false");
    expect(container.querySelector('[aria-label="最大化窗口"]')).not.toBeNull();
  });

  it("follows a maximise done by the platform through the resize notifications", async () => {
    applyFrameMode("custom");
    await render();
    maximized = true;
    await act(async () => bridge.emit("window-resized", { width: 1, height: 1, maximized: true }));
    await flush();
    expect(document.documentElement.dataset.windowMaximized).toBe("true");
  });

  it("starts a resize in the handle's direction on a primary press only", async () => {
    applyFrameMode("custom");
    await render();
    const handle = container.querySelector(".vl-resize-handle--SouthEast")!;
    await act(async () => {
      handle.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, button: 1 }));
      handle.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, button: 0 }));
    });
    expect(bridge.calls.filter((call) => call.cmd === "plugin:window|start_resize_dragging").map((call) => call.args)).toEqual([
      { direction: "SouthEast" },
    ]);
  });

  it("draws nothing of its own with the platform's frame", async () => {
    applyFrameMode("native");
    await render();
    expect(container.querySelector(".vl-titlebar")).toBeNull();
    expect(container.querySelector(".vl-resize-handle")).toBeNull();
    expect(container.textContent).toBe("content");
  });
});
