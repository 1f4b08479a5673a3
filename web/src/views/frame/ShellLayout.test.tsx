// The workspace frame in the real page state container over a fake bridge.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { testTask } from "../../state/testing/tasks";
import { BEFORE_NAVIGATION_EVENT } from "../../state/actions/navigation";
import { OPEN_TEMPLATE_EDITOR_EVENT } from "../settings/useSettingsGuards";
import { buttonNamed, click, renderPage, type RenderedPage } from "../settings/testing/renderPage";
import { OPEN_CANVAS_RECYCLE_BIN_EVENT } from "./navigation";
import { ShellLayout } from "./ShellLayout";

let page: RenderedPage | undefined;
const cleanups: (() => void)[] = [];

function listen(event: string, handler: (event: Event) => void) {
  window.addEventListener(event, handler);
  cleanups.push(() => window.removeEventListener(event, handler));
}

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  Object.defineProperty(navigator, "clipboard", { value: { writeText: vi.fn(async () => undefined) }, configurable: true });
});

afterEach(() => {
  cleanups.splice(0).forEach((cleanup) => cleanup());
  page?.unmount();
  page = undefined;
});

const shell = () => (
  <ShellLayout>
    <p>page</p>
  </ShellLayout>
);

describe("the account menu", () => {
  it("signs out only when no page keeps the user", async () => {
    page = await renderPage(shell());
    let refuse = true;
    listen(BEFORE_NAVIGATION_EVENT, (event) => {
      if ((event as CustomEvent).detail.reason === "logout" && refuse) event.preventDefault();
    });
    await click(page.container.querySelector<HTMLButtonElement>(".vl-account__trigger")!);
    await click(buttonNamed(page.container, "退出登录"));
    await page.flush();
    expect(page.harness.state().account.session?.user.id).toBe("u1");

    refuse = false;
    await click(page.container.querySelector<HTMLButtonElement>(".vl-account__trigger")!);
    await click(buttonNamed(page.container, "退出登录"));
    await page.flush();
    expect(page.harness.state().account.session).toBeNull();
  });
});

describe("the sidebar", () => {
  it("opens the canvas page's recycle bin from another page, after the page change", async () => {
    page = await renderPage(shell());
    const raised: string[] = [];
    listen(OPEN_CANVAS_RECYCLE_BIN_EVENT, () => raised.push(page!.harness.state().page));
    await click(buttonNamed(page.container, "回收站"));
    expect(localStorage.getItem("vl-open-canvas-recycle-bin")).toBe("1");
    await page.flush();
    expect(raised).toEqual(["canvas"]);

    await click(buttonNamed(page.container, "回收站"));
    expect(localStorage.getItem("vl-open-canvas-recycle-bin")).toBeNull();
    expect(raised).toEqual(["canvas", "canvas"]);
  });

  it("counts running tasks and remembers being collapsed", async () => {
    page = await renderPage(shell(), {
      bundle: { tasks: [testTask("a", { status: "running" }), testTask("b", { status: "queued" }), testTask("c", { status: "done" })] },
    });
    expect(page.container.querySelector(".vl-sidebar__count")?.textContent).toBe("2");
    await click(buttonNamed(page.container, "折叠主菜单"));
    expect(localStorage.getItem("vl-sidebar-collapsed")).toBe("true");
    expect(buttonNamed(page.container, "展开主菜单")).toBeTruthy();
  });
});

describe("a template message", () => {
  const message = { id: "m1", name: "分镜模板", kind: "storyboard", content: "镜头一", createdAt: "2026-01-01T00:00:00Z" };

  async function openMessage() {
    page = await renderPage(shell(), {
      platform: {
        fetchTemplateMessages: async () => [message],
        fetchTemplateMessage: async () => message,
        markTemplateMessageRead: async () => ({ readAt: "2026-01-02T00:00:00Z" }),
        markTemplateMessageCopied: async () => ({ copiedAt: "2026-01-02T00:00:00Z" }),
      },
    });
    await page.flush();
    await click(buttonNamed(page.container, "1 条未读消息"));
    await click(page.container.querySelector<HTMLButtonElement>(".vl-message__open")!);
    await page.flush();
    return page;
  }

  it("stays open and forgets the editor target when the settings page refuses to switch", async () => {
    const shown = await openMessage();
    listen(OPEN_TEMPLATE_EDITOR_EVENT, (event) => {
      expect(sessionStorage.getItem("vl-settings-template-target")).toBe("storyboard");
      event.preventDefault();
    });
    await click(buttonNamed(shown.container, "复制并前往模板编辑"));
    await shown.flush();
    expect(navigator.clipboard.writeText).toHaveBeenCalledWith("镜头一");
    expect(shown.container.querySelector("[role=dialog]")).not.toBeNull();
    expect(sessionStorage.getItem("vl-settings-template-target")).toBeNull();
    expect(shown.harness.state().toasts.at(-1)).toMatchObject({ message: "当前设置仍有未保存内容或正在处理，未切换编辑区。" });
    expect(shown.harness.state().page).toBe("create");
  });

  it("opens the settings page and closes when nothing refuses", async () => {
    const shown = await openMessage();
    await click(buttonNamed(shown.container, "复制并前往模板编辑"));
    await shown.flush();
    expect(shown.container.querySelector("[role=dialog]")).toBeNull();
    expect(shown.harness.state().page).toBe("settings");
    expect(sessionStorage.getItem("vl-settings-template-target")).toBe("storyboard");
  });
});
