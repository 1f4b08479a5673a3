import { describe, expect, it } from "vitest";
import type { ImageWork } from "../../bridge/workRecords";
import {
  costText,
  downloadFileName,
  emptyState,
  generationKind,
  previewRows,
  ratioAfterKey,
  shownWorks,
  storedRatio,
  wantsCostRefresh,
} from "./libraryView";

function work(overrides: Partial<ImageWork> = {}): ImageWork {
  return {
    id: "w1",
    title: "海边",
    prompt: "sunset over the sea",
    createdAt: "2026-05-01T10:00:00.000Z",
    model: "gpt-image-1",
    modelRecordId: null,
    source: "canvas",
    apiServiceId: "svc",
    apiBaseUrl: "https://api.example",
    parameters: { size: "auto", resolution: "2k", protocol: "openai-image", requestSize: "auto", quality: null },
    output: { id: "abcdef123456", name: "out.PNG", path: "/tmp/out.PNG", kind: "image", size: 1, alias: null, role: null, editHistory: [], previewRequired: false },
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

describe("cost text", () => {
  it.each([
    [{ costAmount: 12.5, costCurrency: "points", costSource: "provider_actual" }, "12.5 积分"],
    [{ costAmount: 3, costCurrency: "POINTS", costSource: "provider_actual" }, "3 积分"],
    [{ costAmount: 0.1234567, costCurrency: null, costSource: "provider_actual" }, "¥0.1235"],
    [{ costAmount: 2, costCurrency: " cny ", costSource: "provider_actual" }, "¥2.00"],
    [{ costAmount: 0.5, costCurrency: "USD", costSource: "provider_actual" }, "$0.50"],
    [{ costAmount: 1, costCurrency: "eur", costSource: "provider_actual" }, "EUR 1.00"],
    [{ costAmount: 12.5, costCurrency: "POINTS", costSource: null }, "未提供"],
    [{ costAmount: 12.5, costCurrency: "POINTS", costSource: "estimate" }, "未提供"],
    [{ costAmount: -1, costCurrency: "CNY", costSource: "provider_actual" }, "未提供"],
    [{ costAmount: Number.NaN, costCurrency: "CNY", costSource: "provider_actual" }, "未提供"],
    [{ costAmount: null, costCurrency: "CNY", costSource: "provider_actual" }, "未提供"],
  ])("%o reads %s", (cost, text) => {
    expect(costText(cost)).toBe(text);
  });
});

describe("generation kind", () => {
  const reference = work().output;
  it.each([
    ["expansion", [], "AI 扩图"],
    ["edit", [], "图像处理"],
    ["storyboard", [reference], "分镜图"],
    ["canvas", [reference], "参考图生成"],
    ["canvas", [], "文生图"],
  ] as const)("source %s with %i references", (source, references, label) => {
    expect(generationKind({ source, references: [...references] })).toBe(label);
  });
});

describe("toolbar", () => {
  const works = [
    work({ id: "a", title: "Alpha", createdAt: "2026-01-01T00:00:00Z", favorite: true }),
    work({ id: "b", title: "Beta", model: "Seedream-X", createdAt: "2026-03-01T00:00:00Z" }),
    work({ id: "c", title: "Gamma", tags: ["Portrait"], createdAt: "2026-02-01T00:00:00Z" }),
  ];
  const ids = (list: ImageWork[]) => list.map((entry) => entry.id);

  it("searches title, prompt, model and tags without case and orders by creation time", () => {
    expect(ids(shownWorks(works, { search: "", favoritesOnly: false, sort: "newest" }))).toEqual(["b", "c", "a"]);
    expect(ids(shownWorks(works, { search: "", favoritesOnly: false, sort: "oldest" }))).toEqual(["a", "c", "b"]);
    expect(ids(shownWorks(works, { search: " seedream ", favoritesOnly: false, sort: "newest" }))).toEqual(["b"]);
    expect(ids(shownWorks(works, { search: "portrait", favoritesOnly: false, sort: "newest" }))).toEqual(["c"]);
    expect(ids(shownWorks(works, { search: "SUNSET", favoritesOnly: true, sort: "newest" }))).toEqual(["a"]);
  });

  it("names the empty state after what narrowed the list", () => {
    expect(emptyState("image", { search: "x", favoritesOnly: true, sort: "newest" })).toMatchObject({ title: "没有找到匹配的作品", clearable: true });
    expect(emptyState("image", { search: " ", favoritesOnly: true, sort: "newest" })).toMatchObject({ title: "还没有收藏作品", clearable: true });
    expect(emptyState("image", { search: "", favoritesOnly: false, sort: "newest" })).toMatchObject({ title: "还没有图像作品", clearable: false });
  });
});

describe("split ratio", () => {
  it.each([
    [null, 0.62],
    ["0.5", 0.5],
    ["0.1", 0.38],
    ["2", 0.76],
    ["abc", 0.62],
  ])("stored %s reads %d", (text, ratio) => {
    expect(storedRatio(text)).toBe(ratio);
  });

  it.each([
    [0.62, "ArrowLeft", 0.6],
    [0.62, "ArrowRight", 0.64],
    [0.38, "ArrowLeft", 0.38],
    [0.75, "ArrowRight", 0.76],
    [0.5, "Home", 0.38],
    [0.5, "End", 0.76],
    [0.5, "Enter", null],
  ])("%d with %s gives %s", (ratio, key, next) => {
    expect(ratioAfterKey(ratio, key)).toBe(next);
  });
});

describe("download name", () => {
  it.each([
    [{ title: "a/b:c?" }, "a-b-c--abcdef12.png"],
    [{ title: "标题. . " }, "标题-abcdef12.png"],
    [{ title: "  " }, "Velmora AI 结果-abcdef12.png"],
    [{ title: "x", output: { ...work().output, name: "noext", path: "/p/noext" } }, "x-abcdef12.jpg"],
    [{ title: "x", output: { ...work().output, name: "noext", path: "/p/file.WEBP" } }, "x-abcdef12.webp"],
    [{ title: "长".repeat(100) }, "长".repeat(80) + "-abcdef12.png"],
  ])("%o is offered as %s", (overrides, name) => {
    expect(downloadFileName(work(overrides))).toBe(name);
  });
});

describe("preview rows and cost refresh", () => {
  it("adds the requested size and quality only when they say something", () => {
    const plain = previewRows(work(), "GPT");
    expect(plain.map(([label]) => label)).not.toContain("请求尺寸");
    expect(plain).toContainEqual(["尺寸 / 比例", "自动"]);
    const asked = previewRows(work({ parameters: { size: "3:2", resolution: "1k", protocol: "p", requestSize: "1536x1024", quality: "high" } }), "GPT");
    expect(asked).toContainEqual(["请求尺寸", "1536x1024"]);
    expect(asked).toContainEqual(["请求画质", "high"]);
    expect(asked).toContainEqual(["画质", "1K"]);
  });

  it("asks for a refresh only for remote works without the provider's figure", () => {
    expect(wantsCostRefresh([work()])).toBe(false);
    expect(wantsCostRefresh([work({ remoteId: "r", costSource: "provider_actual" })])).toBe(false);
    expect(wantsCostRefresh([work({ remoteId: "r", costSource: "estimate" })])).toBe(true);
  });
});
