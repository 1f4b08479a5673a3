import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AppProvider, useApp } from "./AppProvider";
import { createAppController } from "./controller";
import { ToastViewport } from "./notices/ToastViewport";
import { testEnvironment } from "./testing/testEnvironment";
import { installFakeBridge, type FakeBridge } from "../bridge/testing/fakeBridge";
import { bundleOf } from "./testing/harness";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let container: HTMLDivElement;
let root: Root;
let bridge: FakeBridge;

beforeEach(() => {
  container = document.createElement("div");
  document.body.append(container);
  root = createRoot(container);
  bridge = installFakeBridge({ bootstrap_app: () => bundleOf(), save_settings: (args) => args.settings });
});
afterEach(() => {
  act(() => root.unmount());
  container.remove();
  bridge.remove();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function NoticeButton() {
  const { notify, ready } = useApp();
  return (
    <button type="button" data-ready={String(ready)} onClick={() => notify("error", "保存失败", "磁盘已满")}>
      notify
    </button>
  );
}

describe("AppProvider", () => {
  it("refuses useApp outside the provider", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    expect(() => act(() => root.render(<NoticeButton />))).toThrow("useApp must be used within AppProvider");
  });

  it("shows a notice as a toast that its close button removes at once", async () => {
    const controller = createAppController(testEnvironment({ loadStoredSession: async () => null }));
    await act(async () =>
      root.render(
        <AppProvider controller={controller}>
          <NoticeButton />
          <ToastViewport />
        </AppProvider>,
      ),
    );
    await vi.waitFor(() => expect(container.querySelector("button[data-ready=true]")).not.toBeNull());
    act(() => container.querySelector<HTMLButtonElement>("button[data-ready]")!.click());
    const toast = container.querySelector(".vl-toast--error")!;
    expect(toast.textContent).toContain("保存失败");
    expect(toast.textContent).toContain("磁盘已满");
    expect(container.querySelector(".vl-toast-viewport")!.getAttribute("aria-live")).toBe("polite");
    act(() => container.querySelector<HTMLButtonElement>('button[aria-label="关闭"]')!.click());
    expect(container.querySelector(".vl-toast")).toBeNull();
  });

  it("stands the newest three notices at once, and a click anywhere on one puts it away", async () => {
    const controller = createAppController(testEnvironment({ loadStoredSession: async () => null }));
    function Burst() {
      const { notify, ready } = useApp();
      return (
        <button type="button" data-ready={String(ready)} onClick={() => ["一", "二", "三", "四"].forEach((n) => notify("info", `通知${n}`, ""))}>
          burst
        </button>
      );
    }
    await act(async () =>
      root.render(
        <AppProvider controller={controller}>
          <Burst />
          <ToastViewport />
        </AppProvider>,
      ),
    );
    await vi.waitFor(() => expect(container.querySelector("button[data-ready=true]")).not.toBeNull());
    act(() => container.querySelector<HTMLButtonElement>("button[data-ready]")!.click());
    const titles = () => [...container.querySelectorAll(".vl-toast__title")].map((title) => title.textContent);
    expect(titles()).toEqual(["通知二", "通知三", "通知四"]);
    act(() => container.querySelectorAll<HTMLElement>(".vl-toast__title")[1]!.click());
    expect(titles()).toEqual(["通知一", "通知二", "通知四"]);
  });
});
