// The works library in the real state container over a fake bridge: the image tab's reads, favourites, the
// library event, deletion with its dialog, the one cost refresh and the reuse hand-over to the canvas.
import { act } from "react";
import { afterEach, describe, expect, it } from "vitest";
import type { ImageWork } from "../../bridge/workRecords";
import { commandCalls } from "../../state/testing/harness";
import { testTask } from "../../state/testing/tasks";
import { buttonNamed, click, renderPage, type RenderedPage } from "../settings/testing/renderPage";
import { LEGACY_IMPORT_TEXT } from "./legacyImport/legacyImport";
import { WorksLibraryPage } from "./WorksLibraryPage";

let page: RenderedPage | undefined;
afterEach(() => {
  page?.unmount();
  page = undefined;
  sessionStorage.clear();
});

function imageWork(id: string, overrides: Partial<ImageWork> = {}): ImageWork {
  return {
    id,
    title: "作品 " + id,
    prompt: "prompt " + id,
    createdAt: "2026-05-01T10:00:00.000Z",
    model: "gpt-image-1",
    modelRecordId: null,
    source: "canvas",
    apiServiceId: "svc",
    apiBaseUrl: "https://api.example",
    parameters: { size: "1:1", resolution: "2k", protocol: "openai-image", requestSize: "1:1", quality: null },
    output: { id: "out-" + id, name: id + ".png", path: "/works/" + id + ".png", kind: "image", size: 1, alias: null, role: null, editHistory: [], previewRequired: false },
    references: [],
    remoteId: null,
    costAmount: null,
    costCurrency: null,
    costSource: null,
    favorite: false,
    tags: [],
    ...overrides,
  };
}

async function open(works: ImageWork[], extra: Record<string, (args: Record<string, unknown>) => unknown> = {}) {
  page = await renderPage(<WorksLibraryPage />, {
    bundle: { tasks: [testTask("v1", { status: "completed", title: "城市夜景" }), testTask("v2", { status: "failed" })] },
    commands: {
      list_image_works: () => works,
      favorite_image_work: (args) => {
        const work = works.find((entry) => entry.id === args.id)!;
        work.favorite = Boolean(args.favorite);
        return work;
      },
      refresh_image_work_costs: () => false,
      ...extra,
    },
  });
  await page.flush();
  return page;
}

const cardIds = (root: ParentNode) => [...root.querySelectorAll("[data-work-id]")].map((card) => card.getAttribute("data-work-id"));
const tabNamed = (root: ParentNode, label: string) =>
  [...root.querySelectorAll<HTMLButtonElement>('[role="tab"]')].find((tab) => tab.textContent?.startsWith(label))!;

describe("WorksLibraryPage", () => {
  it("shows completed videos, then the image works with their counts", async () => {
    page = await renderPage(<WorksLibraryPage />, {
      bundle: { tasks: [testTask("v1", { status: "completed", title: "城市夜景" }), testTask("v2", { status: "failed" })] },
      commands: { list_image_works: () => [imageWork("a"), imageWork("b")], refresh_image_work_costs: () => false },
    });
    await page.flush();
    expect([...page.container.querySelectorAll("[data-task-id]")].map((n) => n.getAttribute("data-task-id"))).toEqual(["v1"]);
    expect(tabNamed(page.container, "图像").textContent).toBe("图像 2");
    await click(tabNamed(page.container, "图像"));
    expect(cardIds(page.container)).toEqual(["a", "b"]);
  });

  it("favours a work, reloads, and follows library events of this account only", async () => {
    const works = [imageWork("a"), imageWork("b", { createdAt: "2026-06-01T00:00:00.000Z" })];
    const { container, harness, flush } = await open(works);
    await click(tabNamed(container, "图像"));
    expect(cardIds(container)).toEqual(["b", "a"]);
    const before = commandCalls(harness, "list_image_works").length;
    await click(buttonNamed(container.querySelector('[data-work-id="a"]')!, "收藏"));
    await flush();
    expect(commandCalls(harness, "favorite_image_work").at(-1)!.args).toEqual({ id: "a", favorite: true });
    expect(commandCalls(harness, "list_image_works").length).toBe(before + 1);
    await click(buttonNamed(container, "收藏"));
    expect(cardIds(container)).toEqual(["a"]);

    works.push(imageWork("c"));
    await act(async () => harness.bridge.emit("image-library-changed", "someone-else"));
    await flush();
    expect(commandCalls(harness, "list_image_works").length).toBe(before + 1);
    await act(async () => harness.bridge.emit("image-library-changed", "u1"));
    await flush();
    expect(commandCalls(harness, "list_image_works").length).toBe(before + 2);
  });

  it("keeps a delete failure in the dialog and reports the kept files after a successful delete", async () => {
    let fail = true;
    const works = [imageWork("a")];
    const { container, harness, flush } = await open(works, {
      delete_image_work: () => {
        if (fail) throw "作品正在使用";
        works.splice(0, 1);
        return null;
      },
    });
    await click(tabNamed(container, "图像"));
    await click(buttonNamed(container.querySelector('[data-work-id="a"]')!, "删除"));
    const dialog = () => document.querySelector('[role="dialog"]');
    expect(dialog()!.textContent).toContain("删除“作品 a”？");
    await click(buttonNamed(document.body, "只删除作品记录"));
    await flush();
    expect(dialog()!.textContent).toContain("作品正在使用");
    fail = false;
    await click(buttonNamed(document.body, "只删除作品记录"));
    await flush();
    expect(dialog()).toBeNull();
    expect(commandCalls(harness, "delete_image_work").at(-1)!.args).toEqual({ id: "a", deleteFiles: false });
    expect(harness.state().toasts.at(-1)).toMatchObject({ title: "图像已删除", message: "本地图片与参数文件已保留。" });
    expect(container.textContent).toContain("还没有图像作品");
  });

  it("refreshes costs once for remote works without the provider's figure and reloads when they changed", async () => {
    let refreshed = 0;
    const works = [imageWork("a", { remoteId: "r1", costSource: null })];
    const { harness } = await open(works, {
      refresh_image_work_costs: () => {
        refreshed += 1;
        works[0] = { ...works[0], costAmount: 2, costCurrency: "CNY", costSource: "provider_actual" };
        return true;
      },
    });
    expect(refreshed).toBe(1);
    expect(commandCalls(harness, "list_image_works").length).toBe(2);
  });

  it("shows the read failure with a retry", async () => {
    let fail = true;
    const { container, flush } = await open([], {
      list_image_works: () => {
        if (fail) throw "数据库已锁定";
        return [imageWork("a")];
      },
    });
    await click(tabNamed(container, "图像"));
    expect(container.textContent).toContain("无法读取图像作品");
    expect(container.textContent).toContain("数据库已锁定");
    fail = false;
    await click(buttonNamed(container, "重新读取"));
    await flush();
    expect(cardIds(container)).toEqual(["a"]);
  });

  it("hands a reused work to the canvas through session storage", async () => {
    const { container, harness } = await open([imageWork("a")]);
    await click(tabNamed(container, "图像"));
    await click(buttonNamed(container.querySelector('[data-work-id="a"]')!, "复用参数"));
    expect(harness.state().page).toBe("canvas");
    expect(JSON.parse(sessionStorage.getItem("vl-image-library-reuse-request")!)).toMatchObject({ accountId: "u1", work: { id: "a" } });
  });

  it.each([
    ["前往画布创作", (page: RenderedPage) => expect(page.harness.state().page).toBe("canvas")],
    [LEGACY_IMPORT_TEXT.open, () => expect(document.querySelector('[role="dialog"]')!.textContent).toContain(LEGACY_IMPORT_TEXT.title)],
  ])("leads from an empty image tab to making works or importing old ones: %s", async (name, check) => {
    const opened = await open([]);
    await click(tabNamed(opened.container, "图像"));
    const empty = opened.container.querySelector<HTMLElement>(".vl-empty")!;
    expect(empty.textContent).toContain("新生成的图片、分镜图与图像处理结果会自动归档。");
    await click(buttonNamed(empty, name));
    check(opened);
  });

  it("opens the legacy import dialog from its button and unmounts it on cancel, fresh on the next open", async () => {
    const { container } = await open([]);
    const dialog = () => document.querySelector('[role="dialog"]');
    expect(dialog()).toBeNull();
    await click(buttonNamed(container, LEGACY_IMPORT_TEXT.open));
    expect(dialog()!.textContent).toContain(LEGACY_IMPORT_TEXT.title);
    await click(buttonNamed(dialog()!, LEGACY_IMPORT_TEXT.cancel));
    expect(dialog()).toBeNull();
    await click(buttonNamed(container, LEGACY_IMPORT_TEXT.open));
    expect(dialog()!.querySelector<HTMLInputElement>(`input[aria-label="${LEGACY_IMPORT_TEXT.field}"]`)!.value).toBe("");
  });
});
