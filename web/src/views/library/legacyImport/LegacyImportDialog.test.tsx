// The dialog in the real state container over a fake bridge: pick, preview, import, and failures kept in view.
import { afterEach, describe, expect, it } from "vitest";
import type { LibraryImportPreview } from "../../../bridge/workRecords";
import { commandCalls, toastTexts, type HarnessOptions } from "../../../state/testing/harness";
import { testTask } from "../../../state/testing/tasks";
import { buttonNamed, click, renderPage, type RenderedPage } from "../../settings/testing/renderPage";
import { LegacyImportDialog } from "./LegacyImportDialog";

let page: RenderedPage | undefined;
afterEach(() => {
  page?.unmount();
  page = undefined;
});

const PREVIEW: LibraryImportPreview = {
  sourcePath: "/home/me/Old",
  sourceLabel: "Old",
  databasePath: "/home/me/Old/velmora.db",
  items: [{ id: "t-new", title: "旧作品", prompt: "海边", createdAt: "2024-01-01", status: "completed", cost: 2, hasVideo: true, hasCover: false, missingMedia: 1 }],
  total: 2,
  alreadyImported: 1,
  missingMedia: 1,
};

async function open(commands: HarnessOptions["commands"], closed: string[] = []) {
  page = await renderPage(<LegacyImportDialog onClose={() => closed.push("closed")} pickFolder={async () => " /home/me/Old "} />, {
    bundle: { tasks: [testTask("t-old", { createdAt: "2023-01-01" })] },
    commands,
  });
  return page;
}

describe("LegacyImportDialog", () => {
  it("previews the chosen folder and imports it into the task list", async () => {
    const closed: string[] = [];
    const imported = testTask("t-new", { status: "completed", createdAt: "2024-01-01" });
    const { container, harness, flush } = await open(
      {
        inspect_library_import: () => PREVIEW,
        import_library_records: () => ({ tasks: [imported], imported: 1, skipped: 1, missingMedia: 1 }),
      },
      closed,
    );
    expect(buttonNamed(container, "一键识别旧记录").disabled).toBe(true);
    expect(container.textContent).toContain("只读取旧目录，不会修改原文件");
    await click(buttonNamed(container, "选择目录"));
    expect(container.querySelector<HTMLInputElement>('input[aria-label="旧作品库目录"]')!.value).toBe(" /home/me/Old ");
    await click(buttonNamed(container, "一键识别旧记录"));
    await flush();
    expect(commandCalls(harness, "inspect_library_import").map((call) => call.args)).toEqual([{ path: "/home/me/Old" }]);
    expect(container.textContent).toContain("已识别：/home/me/Old/velmora.db");
    expect(container.textContent).toContain("¥2.00");
    expect(container.querySelector(".is-warning")?.textContent).toBe("1媒体待定位");

    await click(buttonNamed(container, "导入 1 条记录"));
    await flush();
    expect(commandCalls(harness, "import_library_records").map((call) => call.args)).toEqual([{ path: "/home/me/Old" }]);
    expect(harness.state().tasks.map((task) => task.id)).toEqual(["t-new", "t-old"]);
    expect(toastTexts(harness)).toContain("success|旧记录已导入|已导入 1 条作品，跳过 1 条重复记录，1 个媒体文件待定位。");
    expect(closed).toEqual(["closed"]);
  });

  it("keeps a failure in view and clears the preview it replaces", async () => {
    let fail = false;
    const { container, flush } = await open({
      inspect_library_import: () => {
        if (fail) throw "所选旧作品库路径不存在，请重新选择。";
        return { ...PREVIEW, alreadyImported: 2 };
      },
    });
    await click(buttonNamed(container, "选择目录"));
    await click(buttonNamed(container, "一键识别旧记录"));
    await flush();
    expect(buttonNamed(container, "导入 0 条记录").disabled).toBe(true);
    fail = true;
    await click(buttonNamed(container, "一键识别旧记录"));
    await flush();
    expect(container.querySelector('[role="alert"]')?.textContent).toBe("所选旧作品库路径不存在，请重新选择。");
    expect(container.textContent).not.toContain("识别记录");
    expect(container.textContent).toContain("支持重复识别，已导入记录会自动跳过。");
  });
});
