// What the works library shows of the account's finished videos and generated images: the split of the view,
// the toolbar's filter and order, the cost and kind texts of a card, the preview rows, the download name and
// the empty states. The page itself only wires these to the commands.

import { TrailingDots, pageFileName } from "../../bridge/files";
import type { ImageWork, VideoTask } from "../../bridge/workRecords";
import { firstCodePoints, trimText } from "../../lib/text";

// ---- the split between library and templates ----

export const RATIO_STORAGE_KEY = "velmora.library.templates-ratio";
export const RATIO_MIN = 0.38;
export const RATIO_MAX = 0.76;
export const RATIO_DEFAULT = 0.62;
const RATIO_STEP = 0.02;

export function clampRatio(value: number): number {
  if (!Number.isFinite(value)) return RATIO_DEFAULT;
  return Math.min(RATIO_MAX, Math.max(RATIO_MIN, value));
}

export function storedRatio(text: string | null): number {
  if (text === null || trimText(text) === "") return RATIO_DEFAULT;
  return clampRatio(Number(text));
}

// The ratio after a key on the separator, or null for a key the separator does not take.
export function ratioAfterKey(ratio: number, key: string): number | null {
  switch (key) {
    case "ArrowLeft":
    case "ArrowUp":
      return clampRatio(Math.round((ratio - RATIO_STEP) * 100) / 100);
    case "ArrowRight":
    case "ArrowDown":
      return clampRatio(Math.round((ratio + RATIO_STEP) * 100) / 100);
    case "Home":
      return RATIO_MIN;
    case "End":
      return RATIO_MAX;
    default:
      return null;
  }
}

// ---- toolbar ----

export type LibraryTab = "video" | "image";
export type LibrarySort = "newest" | "oldest";
export type LibraryLayout = "grid" | "list";

export const SORT_OPTIONS: readonly { id: LibrarySort; label: string }[] = [
  { id: "newest", label: "最新优先" },
  { id: "oldest", label: "最早优先" },
];

export interface LibraryFilter {
  search: string;
  favoritesOnly: boolean;
  sort: LibrarySort;
}

type Searchable = Pick<ImageWork, "title" | "prompt" | "model" | "tags" | "favorite" | "createdAt">;

function matchesSearch(work: Searchable, needle: string): boolean {
  if (!needle) return true;
  return [work.title, work.prompt, work.model, ...work.tags].some((text) => (text ?? "").toLowerCase().includes(needle));
}

// The works the toolbar leaves, in its order. `createdAt` is compared as text: the stored times share one form.
export function shownWorks<T extends Searchable>(works: readonly T[], filter: LibraryFilter): T[] {
  return filteredWorks(sortedWorks(works, filter.sort), filter.search, filter.favoritesOnly);
}

// The sort is stable and the filter keeps order, so filtering a sorted list gives what sorting the filtered one
// would: the page sorts once per list and filters on each keystroke.
export function sortedWorks<T extends Searchable>(works: readonly T[], sort: LibrarySort): T[] {
  const direction = sort === "newest" ? -1 : 1;
  return [...works].sort((a, b) => (a.createdAt < b.createdAt ? -direction : a.createdAt > b.createdAt ? direction : 0));
}

export function filteredWorks<T extends Searchable>(sorted: readonly T[], search: string, favoritesOnly: boolean): T[] {
  const needle = trimText(search).toLowerCase();
  return sorted.filter((work) => (!favoritesOnly || work.favorite) && matchesSearch(work, needle));
}

export function completedVideos(tasks: readonly VideoTask[]): VideoTask[] {
  return tasks.filter((task) => task.status === "completed");
}

export interface EmptyState {
  title: string;
  text: string;
  // Whether the state offers "清除筛选" rather than the ways to make works.
  clearable: boolean;
}

export function emptyState(tab: LibraryTab, filter: LibraryFilter): EmptyState {
  if (trimText(filter.search)) return { title: "没有找到匹配的作品", text: NARROWED_TEXT, clearable: true };
  if (filter.favoritesOnly) return { title: "还没有收藏作品", text: NARROWED_TEXT, clearable: true };
  return {
    title: `还没有${tab === "image" ? "图像" : "视频"}作品`,
    text: tab === "image" ? "新生成的图片、分镜图与图像处理结果会自动归档。" : "",
    clearable: false,
  };
}

const NARROWED_TEXT = "试试其他关键词，或清除筛选条件。";

// ---- card texts ----

export const COST_NOT_PROVIDED = "未提供";

type Costed = Pick<ImageWork, "costAmount" | "costCurrency" | "costSource">;

// Only a cost the provider reported counts; anything else is shown as not provided.
export function costText(work: Costed): string {
  const amount = work.costAmount;
  if (work.costSource !== "provider_actual" || typeof amount !== "number" || !Number.isFinite(amount) || amount < 0) {
    return COST_NOT_PROVIDED;
  }
  const currency = trimText(work.costCurrency ?? "").toUpperCase() || "CNY";
  if (currency === "POINTS") return amount.toLocaleString("en-US", { maximumFractionDigits: 2, useGrouping: false }) + " 积分";
  const figure = amount.toLocaleString("en-US", { minimumFractionDigits: 2, maximumFractionDigits: 4, useGrouping: false });
  if (currency === "CNY") return "¥" + figure;
  if (currency === "USD") return "$" + figure;
  return currency + " " + figure;
}

export function generationKind(work: Pick<ImageWork, "source" | "references">): string {
  switch (work.source) {
    case "expansion":
      return "AI 扩图";
    case "edit":
      return "图像处理";
    case "storyboard":
      return "分镜图";
    default:
      return work.references.length > 0 ? "参考图生成" : "文生图";
  }
}

export function workDate(createdAt: string): string {
  const date = new Date(createdAt);
  if (Number.isNaN(date.getTime())) return createdAt;
  return date.toLocaleString("zh-CN", { month: "numeric", day: "numeric", hour: "2-digit", minute: "2-digit" });
}

export function sizeChip(size: string): string {
  return size === "auto" ? "自动尺寸" : size;
}

export function imageChips(work: ImageWork): string[] {
  return [
    generationKind(work),
    work.parameters.resolution.toUpperCase(),
    sizeChip(work.parameters.size),
    ...work.tags.map((tag) => "#" + tag),
  ].filter((chip) => chip !== "");
}

// ---- preview ----

export function previewRows(work: ImageWork, modelName: string): [label: string, value: string][] {
  const { size, resolution, requestSize, quality } = work.parameters;
  const rows: [string, string][] = [
    ["生成方式", generationKind(work)],
    ["模型", modelName],
    ["日期", workDate(work.createdAt)],
    ["本次费用", costText(work)],
    ["尺寸 / 比例", size === "auto" ? "自动" : size],
    ["画质", resolution.toUpperCase()],
    ["参考图片", `${work.references.length} 张`],
  ];
  if (requestSize && requestSize !== size) rows.push(["请求尺寸", requestSize]);
  if (quality) rows.push(["请求画质", quality]);
  return rows;
}

// ---- download ----

function extensionOf(name: string): string {
  const last = name.split(/[\\/]/).pop() ?? "";
  const dot = last.lastIndexOf(".");
  return dot > 0 && dot < last.length - 1 ? last.slice(dot + 1).toLowerCase() : "";
}

export function downloadFileName(work: Pick<ImageWork, "title" | "output">): string {
  const stem = pageFileName(work.title, "Velmora AI 结果", TrailingDots.Remove);
  const extension = extensionOf(work.output.name) || extensionOf(work.output.path) || "jpg";
  return `${stem}-${firstCodePoints(work.output.id, 8)}.${extension}`;
}

// ---- cost refresh ----

// A list that holds a remote work without the provider's own figure is worth one refresh.
export function wantsCostRefresh(works: readonly ImageWork[]): boolean {
  return works.some((work) => Boolean(work.remoteId) && work.costSource !== "provider_actual");
}

// ---- reuse ----

export const REUSE_REQUEST_KEY = "vl-image-library-reuse-request";

export function reuseRequest(accountId: string, work: ImageWork): string {
  return JSON.stringify({ accountId, work });
}
