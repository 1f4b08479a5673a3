// A node's pictures open a full-size preview from their thumbnails, and the preview saves the shown file
// through the save dialog and the copy command; the dialog sits on the page body, outside the node.
import { act } from "react";
import { afterEach, describe, expect, it } from "vitest";
import type { MediaReference } from "../../../../bridge/workRecords";
import { commandCalls } from "../../../../state/testing/harness";
import { buttonNamed, click, renderPage, type RenderedPage } from "../../../settings/testing/renderPage";
import { NodeThumbs } from "./MediaPreview";

let page: RenderedPage | undefined;
afterEach(() => {
  page?.unmount();
  page = undefined;
});

const reference = (id: string, name: string, kind = "image"): MediaReference => ({
  id,
  name,
  path: "/works/" + name,
  kind,
  size: 10,
  alias: null,
  role: null,
  editHistory: [],
  previewRequired: false,
});

const dialog = () => document.body.querySelector<HTMLElement>('[role="dialog"]');

async function open(references: MediaReference[], chosen: string | null) {
  page = await renderPage(<NodeThumbs references={references} title="灯塔素材" />, {
    commands: {
      "plugin:dialog|save": () => chosen,
      copy_media_reference: (args) => args.destination,
    },
  });
  return page;
}

describe("a node's pictures", () => {
  it("open only pictures in the preview; other media stay named", async () => {
    const { container } = await open([reference("a1b2c3d4e5", "海边.PNG"), reference("v1", "clip.mp4", "video")], null);
    const thumbs = container.querySelectorAll('button[aria-label="预览图片"]');
    expect(thumbs).toHaveLength(1);
    expect(container.textContent).toContain("clip.mp4");
    await click(thumbs[0] as HTMLElement);
    expect(dialog()!.parentElement!.parentElement).toBe(document.body);
    expect(dialog()!.querySelector("img")!.getAttribute("src")).toBe("/works/海边.PNG");
    expect(dialog()!.textContent).toContain("灯塔素材");
    await act(async () => dialog()!.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true })));
    expect(dialog()).toBeNull();
  });

  it.each([
    ["a chosen destination", "/saved/灯塔.png", 1, "success|结果已保存|已保存到：/saved/灯塔.png"],
    ["a cancelled dialog", null, 0, undefined],
  ])("save the previewed picture to %s", async (_, chosen, copies, notice) => {
    const picture = reference("a1b2c3d4e5", "海边.PNG");
    const { container, harness, flush } = await open([picture], chosen);
    await click(container.querySelector('button[aria-label="预览图片"]')!);
    await click(buttonNamed(dialog()!, "下载"));
    await flush();
    expect(commandCalls(harness, "plugin:dialog|save")[0]!.args).toMatchObject({
      title: "保存结果",
      defaultPath: "灯塔素材-a1b2c3d4.png",
      filters: [{ name: "媒体文件", extensions: ["png"] }],
    });
    expect(commandCalls(harness, "copy_media_reference").map((call) => call.args)).toEqual(copies ? [{ reference: picture, destination: chosen }] : []);
    const last = harness.state().toasts.at(-1);
    expect(last ? `${last.tone}|${last.title}|${last.message}` : undefined).toBe(notice);
    // The preview stays open after a save, for another look or another copy.
    expect(dialog()).not.toBeNull();
  });
});
