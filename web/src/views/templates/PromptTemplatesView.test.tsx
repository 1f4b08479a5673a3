// The prompt template view in the real state container: creating, favourites, filters and deletion.
import { afterEach, describe, expect, it } from "vitest";
import type { PromptTemplate } from "../../bridge/workRecords";
import { buttonNamed, click, pressKey, renderPage, typeInto, type RenderedPage } from "../settings/testing/renderPage";
import { TemplatesPage } from "./PromptTemplatesView";

let page: RenderedPage | undefined;
afterEach(() => {
  page?.unmount();
  page = undefined;
});

const stored: PromptTemplate[] = [
  { id: "a", name: "珠宝", category: "商业广告", description: "", prompt: "微距镜头", builtin: false, favorite: false },
  { id: "b", name: "人像", category: "人物", description: "柔光", prompt: "浅景深", builtin: false, favorite: false },
];

async function open(templates = stored) {
  page = await renderPage(<TemplatesPage />, {
    bundle: { templates },
    commands: { save_template: () => null, delete_template: () => null },
  });
  return page;
}

const names = (root: ParentNode) => [...root.querySelectorAll(".vl-template-card__name")].map((n) => n.textContent);
const dialog = () => document.querySelector<HTMLElement>('[role="dialog"]');

describe("TemplatesPage", () => {
  it("refuses a blank name and saves a template as typed, first in the list", async () => {
    const { container, harness, flush } = await open([]);
    expect(container.textContent).toContain("创建你的第一个提示词模板");
    await click(buttonNamed(container, "新建模板"));
    const fields = dialog()!.querySelectorAll<HTMLInputElement | HTMLTextAreaElement>("input, textarea");
    await typeInto(fields[0], "   ");
    await typeInto(fields[2], "有提示词");
    await click(buttonNamed(dialog()!, "保存模板"));
    expect(harness.state().toasts.at(-1)).toMatchObject({ title: "内容不完整", message: "请填写模板名称和提示词。" });
    expect(harness.bridge.commands()).not.toContain("save_template");

    await typeInto(fields[0], "  夜景");
    await click(buttonNamed(dialog()!, "保存模板"));
    await flush();
    expect(dialog()).toBeNull();
    const saved = harness.bridge.calls.find((c) => c.cmd === "save_template")!.args.template as PromptTemplate;
    expect(saved).toMatchObject({ name: "  夜景", prompt: "有提示词", category: "商业广告", builtin: false, favorite: false });
    expect(names(container)).toEqual(["  夜景"]);
  });

  it("keeps a card in its place when its favourite changes, and the favourites filter can be cleared", async () => {
    const { container, harness, flush } = await open();
    await click(container.querySelector<HTMLElement>(".vl-switch input")!);
    expect(container.textContent).toContain("没有找到匹配的模板");
    await click(buttonNamed(container, "清除筛选"));
    expect(names(container)).toEqual(["珠宝", "人像"]);

    await click(buttonNamed(container.querySelectorAll("[data-template-id]")[1] as HTMLElement, "收藏模板"));
    await flush();
    expect(names(container)).toEqual(["珠宝", "人像"]);
    expect(harness.state().templates[1].favorite).toBe(true);
    expect(harness.state().toasts.at(-1)).toMatchObject({ title: "模板已保存" });
  });

  it("asks before deleting, with the focus on cancel; Escape cancels", async () => {
    const { container, harness, flush } = await open();
    await click(buttonNamed(container, "删除模板“珠宝”"));
    expect(dialog()!.textContent).toContain("“珠宝”将从当前设备永久删除，此操作无法撤销。");
    expect(document.activeElement?.textContent).toBe("取消");
    await pressKey(dialog()!, "Escape");
    expect(dialog()).toBeNull();

    await click(buttonNamed(container, "删除模板“珠宝”"));
    await click(buttonNamed(dialog()!, "删除模板"));
    await flush();
    expect(harness.bridge.calls.find((c) => c.cmd === "delete_template")!.args).toEqual({ id: "a" });
    expect(names(container)).toEqual(["人像"]);
  });

  it("loads a template into the creation page", async () => {
    const { container, harness } = await open();
    await click(buttonNamed(container.querySelector('[data-template-id="b"]')!, "用此模板创作"));
    expect(harness.state().page).toBe("create");
    expect(harness.state().draft).toMatchObject({ title: "人像", prompt: "浅景深" });
    expect(harness.state().toasts.at(-1)).toMatchObject({ title: "模板已载入", message: "已将“人像”放入创作台。" });
  });
});
