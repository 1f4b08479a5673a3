// Default names of save dialogs, cancelled dialogs, and the pickers in front of media inspection.
import { afterEach, describe, expect, it } from "vitest";
import {
  TrailingDots,
  copyMediaReference,
  downloadMediaReferencesArchive,
  downloadTaskCopy,
  exportCanvasProjects,
  importCanvasProjects,
  mediaPickerFilter,
  pageFileName,
  pickMedia,
  pickPromptDocuments,
  pickVideo,
} from "./files";
import { saveDialog, setDialogWorksFolder } from "./shell";
import { installFakeBridge, type CommandHandler, type FakeBridge } from "./testing/fakeBridge";
import type { MediaReference } from "./workRecords";

let bridge: FakeBridge | undefined;
afterEach(() => {
  bridge?.remove();
  bridge = undefined;
});

const reference = (fields: Partial<MediaReference>): MediaReference => ({
  id: "0123456789abcdef",
  name: "",
  path: "",
  kind: "image",
  size: 1,
  alias: null,
  role: null,
  editHistory: [],
  previewRequired: false,
  ...fields,
});

// A fake program whose dialogs answer `choice` and whose commands answer from `handlers`.
function programWithDialogs(choice: unknown, handlers: Record<string, CommandHandler> = {}) {
  bridge = installFakeBridge({ "plugin:dialog|save": () => choice, "plugin:dialog|open": () => choice, ...handlers });
  return bridge;
}

const dialogRequest = (fake: FakeBridge) => fake.calls.find((c) => c.cmd.startsWith("plugin:dialog"))!.args;

describe("pageFileName", () => {
  it.each([
    ['a<b>c:d"e/f\\g|h?i*j', TrailingDots.Remove, "a-b-c-d-e-f-g-h-i-j"],
    ["tab\there\u001fend\u007f", TrailingDots.Remove, "tab-here-end\u007f"],
    ["  成片 ... ", TrailingDots.Remove, "成片"],
    ["  成片 ... ", TrailingDots.Keep, "成片 ..."],
    ["\u3000 名字 \u3000", TrailingDots.Keep, "名字"],
    ["...", TrailingDots.Remove, "默认名"],
    ["   ", TrailingDots.Keep, "默认名"],
    ["字".repeat(100), TrailingDots.Remove, "字".repeat(80)],
    ["😀".repeat(81), TrailingDots.Remove, "😀".repeat(80)],
  ])("turns %j into %j", (text, trailing, expected) => {
    expect(pageFileName(text, "默认名", trailing)).toBe(expected);
  });
});

describe("save dialogs", () => {
  it("call nothing when the user cancels", async () => {
    const fake = programWithDialogs(null);
    await expect(downloadTaskCopy({ id: "t", title: "x" })).resolves.toBeNull();
    await expect(copyMediaReference(reference({ name: "a.png" }))).resolves.toBeNull();
    await expect(downloadMediaReferencesArchive([reference({})], "x")).resolves.toBeNull();
    await expect(exportCanvasProjects([])).resolves.toBeNull();
    await expect(importCanvasProjects()).resolves.toBeNull();
    expect(fake.commands().every((cmd) => cmd.startsWith("plugin:dialog|"))).toBe(true);
  });

  it("offer the task title with the id's first characters for a finished video", async () => {
    const fake = programWithDialogs("/chosen/v.mp4", { download_task_copy: (args) => args.destination });
    await expect(downloadTaskCopy({ id: "abcdef0123456789", title: " 海边/日落. " })).resolves.toBe("/chosen/v.mp4");
    expect(dialogRequest(fake)).toEqual({
      title: "保存成片",
      defaultPath: "海边-日落-abcdef01.mp4",
      filters: [{ name: "MP4 视频", extensions: ["mp4"] }],
    });
    expect(fake.calls.at(-1)!.args).toEqual({ id: "abcdef0123456789", destination: "/chosen/v.mp4" });
  });

  it.each([
    [{ alias: " 主图 ", name: "photo.PNG" }, "主图-01234567.png"],
    [{ name: "photo.final.webp" }, "photo.final-01234567.webp"],
    [{ name: "noext", path: "/x/y.jpeg" }, "noext-01234567.jpeg"],
    [{ name: "remote", path: "https://cdn.example/a/b.WEBP?sig=1.x-y#frag" }, "remote-01234567.webp"],
    [{ name: "odd.jp-g", path: "/x.d/odd" }, "odd-01234567.jpg"],
    [{ name: "long.abcdefghijk", kind: "video" }, "long-01234567.mp4"],
    [{ name: "", kind: "audio" }, "Velmora AI 结果-01234567.mp3"],
    [{ name: "clip", kind: "video" }, "clip-01234567.mp4"],
  ])("offer a media copy under %j as %s", async (fields, expected) => {
    const fake = programWithDialogs(null);
    await copyMediaReference(reference(fields));
    expect(dialogRequest(fake)).toMatchObject({ title: "保存结果", defaultPath: expected });
  });

  it("keep the trailing dots of an archive name and skip an empty archive without a dialog", async () => {
    const fake = programWithDialogs(null);
    await expect(downloadMediaReferencesArchive([], "x")).resolves.toBeNull();
    expect(fake.calls).toEqual([]);
    await downloadMediaReferencesArchive([reference({})], "详情页..");
    expect(dialogRequest(fake)).toEqual({
      title: "保存详情页图片",
      defaultPath: "详情页...zip",
      filters: [{ name: "ZIP 压缩包", extensions: ["zip"] }],
    });
  });

  it("name the project package by the UTC date", async () => {
    const fake = programWithDialogs("/p.zip", { export_canvas_projects: (args) => args.destination });
    await exportCanvasProjects([{ id: "p1" }], new Date("2026-03-04T23:30:00-05:00"));
    expect(dialogRequest(fake)).toEqual({
      defaultPath: "Velmora-AI-Projects-2026-03-05.zip",
      filters: [{ name: "Velmora AI 项目数据包", extensions: ["zip"] }],
    });
    expect(fake.calls.at(-1)!.args).toEqual({ projects: [{ id: "p1" }], destination: "/p.zip" });
  });
});

describe("media pickers", () => {
  it.each([
    ["i2v", 100, ["jpg", "jpeg", "png", "webp"]],
    ["multi", 100, ["jpg", "jpeg", "png", "webp", "mp4", "mov", "m4v", "mp3", "wav", "m4a", "aac"]],
    ["t2v", 50, ["jpg", "jpeg", "png", "webp", "mp4", "mp3", "wav"]],
  ])("for mode %s and a %i MB limit offer %j", (mode, limit, extensions) => {
    expect(mediaPickerFilter(mode, limit).extensions).toEqual(extensions);
  });

  it("hand the chosen files and the limit to inspection, and nothing after a cancel", async () => {
    const fake = programWithDialogs(["/a.png", "/b.mp4"], { inspect_media: () => [] });
    await pickMedia({ mode: "multi", multiple: true, maxVideoSizeMb: 100 });
    expect(fake.calls.at(-1)).toEqual({ cmd: "inspect_media", args: { paths: ["/a.png", "/b.mp4"], maxVideoSizeMb: 100 } });
    fake.remove();

    const cancelled = programWithDialogs(null);
    await expect(pickMedia({ mode: "i2v", multiple: false })).resolves.toEqual([]);
    await expect(pickPromptDocuments()).resolves.toBeNull();
    expect(cancelled.commands().every((cmd) => cmd === "plugin:dialog|open")).toBe(true);
  });

  it("answer a picked video only when it is one", async () => {
    let kind = "video";
    const fake = programWithDialogs("/v.mp4", { inspect_media: () => [reference({ kind })] });
    await expect(pickVideo()).resolves.toMatchObject({ kind: "video" });
    expect(fake.calls.at(-1)!.args).toEqual({ paths: ["/v.mp4"], maxVideoSizeMb: 2048 });
    kind = "image";
    await expect(pickVideo()).resolves.toBeNull();
  });
});

describe("where file choosers open", () => {
  const WORKS = "/home/mei/Videos/Velmora AI";
  afterEach(() => setDialogWorksFolder(""));
  const task = { id: "t1", title: "海边" };
  const inspected = { inspect_media: () => [], read_prompt_documents: () => null };

  it.each([
    ["a finished video's copy", () => downloadTaskCopy(task)],
    ["a result's copy", () => copyMediaReference(reference({ name: "a.png" }))],
    ["the detail page archive", () => downloadMediaReferencesArchive([reference({ name: "a.png" })], "详情页")],
    ["the project package", () => exportCanvasProjects([])],
    ["the package import", () => importCanvasProjects()],
    ["the media picker", () => pickMedia({ mode: "multi", multiple: true })],
    ["the video picker", () => pickVideo()],
    ["the prompt documents", () => pickPromptDocuments()],
  ])("%s starts in the works folder", async (_, open) => {
    const fake = programWithDialogs(null, inspected);
    setDialogWorksFolder(` ${WORKS} `);
    await open();
    expect(dialogRequest(fake).startFolder).toBe(WORKS);
  });

  it("keeps a folder the caller names, and names none before the settings give one", async () => {
    const fake = programWithDialogs(null);
    setDialogWorksFolder(WORKS);
    await saveDialog({ defaultPath: "剪辑.mp4", startFolder: "/home/mei/Videos/Velmora AI/剪辑导出" });
    setDialogWorksFolder("");
    await saveDialog({ defaultPath: "剪辑.mp4" });
    const requests = fake.calls.filter((c) => c.cmd === "plugin:dialog|save").map((c) => c.args.startFolder);
    expect(requests).toEqual(["/home/mei/Videos/Velmora AI/剪辑导出", undefined]);
  });
});
