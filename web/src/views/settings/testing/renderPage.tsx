// Renders a view inside the real page state container, started over a fake bridge (see state/testing), and
// offers the few DOM helpers the view tests share.

import { act, type ReactNode } from "react";
import { createRoot, type Root } from "react-dom/client";
import { AppProvider } from "../../../state/AppProvider";
import { CanvasStore } from "../../../state/canvas/canvasStore";
import { programProjectBridge } from "../../../state/canvas/projectList";
import { startedHarness, type Harness, type HarnessOptions } from "../../../state/testing/harness";
import { memoryStorage } from "../../../state/testing/memoryStorage";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

export interface RenderedPage {
  harness: Harness;
  canvas: CanvasStore;
  container: HTMLElement;
  unmount(): void;
  // Waits for pending promises and the renders they cause.
  flush(): Promise<void>;
}

export interface PageOptions extends HarnessOptions {
  // The canvas projects; by default a set over page storage of the test's own.
  canvas?: CanvasStore;
}

export async function renderPage(view: ReactNode, options: PageOptions = {}): Promise<RenderedPage> {
  const harness = await startedHarness(options);
  const canvas = options.canvas ?? new CanvasStore({ bridge: programProjectBridge, storage: memoryStorage(), notify: harness.controller.actions.notify });
  const container = document.createElement("div");
  document.body.append(container);
  const root: Root = createRoot(container);
  await act(async () => root.render(<AppProvider controller={harness.controller} canvas={canvas}>{view}</AppProvider>));
  return {
    harness,
    canvas,
    container,
    unmount: () => {
      act(() => root.unmount());
      container.remove();
      harness.stop();
    },
    flush: () => act(() => harness.settle()),
  };
}

export function buttonNamed(root: ParentNode, name: string): HTMLButtonElement {
  const found = [...root.querySelectorAll<HTMLButtonElement>("button")].find(
    (button) =>
      button.getAttribute("aria-label") === name ||
      button.textContent?.trim() === name ||
      button.querySelector("strong")?.textContent === name,
  );
  if (!found) throw new Error(`no button "${name}"`);
  return found;
}

export async function click(element: HTMLElement): Promise<void> {
  await act(async () => element.click());
}

// Types into an input, select or text area the way React notices.
export async function typeInto(element: HTMLInputElement | HTMLTextAreaElement | HTMLSelectElement, value: string) {
  const prototype = Object.getPrototypeOf(element) as object;
  const setter = Object.getOwnPropertyDescriptor(prototype, "value")!.set!;
  await act(async () => {
    setter.call(element, value);
    element.dispatchEvent(new Event(element instanceof HTMLSelectElement ? "change" : "input", { bubbles: true }));
  });
}

export async function pressKey(target: Element, key: string, init: KeyboardEventInit = {}) {
  await act(async () => {
    target.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...init }));
  });
}
