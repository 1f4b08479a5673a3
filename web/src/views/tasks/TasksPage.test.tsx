// The tasks page in the real state container: filters, deletion with and without files, reuse, reveal and the
// saved copy of a finished video.
import { afterEach, describe, expect, it } from "vitest";
import { testTask } from "../../state/testing/tasks";
import { settingsWith } from "../../state/settings/testing/fixtures";
import { buttonNamed, click, renderPage, typeInto, type RenderedPage } from "../settings/testing/renderPage";
import { TasksPage } from "./TasksPage";

let page: RenderedPage | undefined;
afterEach(() => {
  page?.unmount();
  page = undefined;
});

const tasks = [
  testTask("t-run", { status: "in_progress", progress: 42, title: "海边" }),
  testTask("t-done", { status: "completed", title: "城市夜景", outputPath: "/videos/t-done/video.mp4" }),
  testTask("t-failed", { status: "failed", title: "失败的", prompt: "" }),
];

async function open(commands: Record<string, (args: Record<string, unknown>) => unknown> = {}) {
  page = await renderPage(<TasksPage />, {
    bundle: { tasks, settings: settingsWith({ outputDirectory: "/home/mei/Videos/Velmora AI" }) },
    commands: { delete_task: () => null, "plugin:opener|reveal_item_in_dir": () => null, ...commands },
  });
  return page;
}

const cards = (root: ParentNode) => [...root.querySelectorAll("[data-task-id]")].map((card) => card.getAttribute("data-task-id"));

describe("TasksPage", () => {
  it("counts, filters and searches the tasks", async () => {
    const { container } = await open();
    const counters = [...container.querySelectorAll(".vl-tasks__counter strong")].map((n) => n.textContent);
    expect(counters).toEqual(["1", "1", "3", "1"]);
    expect(buttonNamed(container, "进行中1")).toBeTruthy();
    await click(buttonNamed(container, "失败"));
    expect(cards(container)).toEqual(["t-failed"]);
    expect(container.textContent).toContain("生成失败，请重试。");
    expect(container.textContent).toContain("未填写提示词");
    await click(buttonNamed(container, "全部"));
    await typeInto(container.querySelector<HTMLInputElement>('input[aria-label="搜索任务"]')!, "夜景");
    expect(cards(container)).toEqual(["t-done"]);
    await typeInto(container.querySelector<HTMLInputElement>('input[aria-label="搜索任务"]')!, "没有这个");
    expect(container.textContent).toContain("没有找到任务");
  });

  it.each([
    ["只删除作品记录", false, "仅删除了作品库记录。"],
    ["记录和本地文件一起删除", true, "记录和本地文件已删除。"],
  ])("%s deletes the task with deleteFiles %s", async (choice, deleteFiles, notice) => {
    const { container, harness, flush } = await open();
    const card = container.querySelector('[data-task-id="t-done"]')!;
    await click(buttonNamed(card, "删除"));
    expect(document.querySelector('[role="dialog"]')!.textContent).toContain("删除“城市夜景”？");
    await click(buttonNamed(document.body, choice));
    await flush();
    expect(document.querySelector('[role="dialog"]')).toBeNull();
    expect(harness.bridge.calls.find((c) => c.cmd === "delete_task")!.args).toEqual({ id: "t-done", deleteFiles });
    expect(cards(container)).toEqual(["t-run", "t-failed"]);
    expect(harness.state().toasts.at(-1)).toMatchObject({ title: "作品已删除", message: notice });
  });

  it("reveals a completed task's file and reuses a task's parameters in the creation page", async () => {
    const { container, harness, flush } = await open();
    await click(buttonNamed(container.querySelector('[data-task-id="t-done"]')!, "在资源管理器显示"));
    await flush();
    expect(harness.bridge.calls.at(-1)).toEqual({ cmd: "plugin:opener|reveal_item_in_dir", args: { path: "/videos/t-done/video.mp4" } });

    await click(buttonNamed(container.querySelector('[data-task-id="t-run"]')!, "复用参数"));
    expect(harness.state().page).toBe("create");
    expect(harness.state().draft.title).toBe("海边 副本");
    expect(harness.state().toasts.at(-1)).toMatchObject({ title: "参数已复制" });
  });

  it("tells the user when the file manager cannot show the file", async () => {
    const { container, harness, flush } = await open({
      "plugin:opener|reveal_item_in_dir": () => {
        throw "文件所在的文件夹不存在。";
      },
    });
    await click(buttonNamed(container.querySelector('[data-task-id="t-done"]')!, "在资源管理器显示"));
    await flush();
    expect(harness.state().toasts.at(-1)).toMatchObject({ tone: "error", title: "无法打开文件夹", message: "文件所在的文件夹不存在。" });
  });

  it.each([
    ["a chosen destination", "/chosen/城市夜景.mp4", { tone: "success", title: "成片已保存", message: "已保存到：/chosen/城市夜景.mp4" }, 1],
    ["a cancelled dialog", null, undefined, 0],
  ])("saves a copy of a finished video to %s", async (_, chosen, notice, calls) => {
    const { container, harness, flush } = await open({
      "plugin:dialog|save": () => chosen,
      download_task_copy: (args) => args.destination,
    });
    const before = harness.state().toasts.length;
    await click(buttonNamed(container.querySelector('[data-task-id="t-done"]')!, "保存成片"));
    await flush();
    // The chooser opens in the works folder, not in the program's working directory.
    expect(harness.bridge.calls.find((c) => c.cmd === "plugin:dialog|save")!.args).toMatchObject({
      title: "保存成片",
      defaultPath: "城市夜景-t-done.mp4",
      startFolder: "/home/mei/Videos/Velmora AI",
    });
    expect(harness.bridge.calls.filter((c) => c.cmd === "download_task_copy")).toHaveLength(calls);
    expect(harness.state().toasts.slice(before).at(-1)).toEqual(notice === undefined ? undefined : expect.objectContaining(notice));
    expect(container.querySelector('[data-task-id="t-failed"]')!.textContent).not.toContain("保存成片");
  });
});
