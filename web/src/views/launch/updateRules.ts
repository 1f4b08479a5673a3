// The rules of the update flow that do not depend on the dialog: what one check offers, when an automatic check
// stays silent, and how the download's progress is counted and shown.

import { readStoredText } from "../../state/webStorage";

export const SKIPPED_UPDATE_KEY = "vl-skipped-update-version";
export const REMIND_AFTER_KEY = "vl-update-remind-after";

export const FIRST_CHECK_DELAY_MS = 2_500;
export const CHECK_INTERVAL_MS = 1_800_000;
export const PUBLISHED_CHECK_DELAY_MS = 1_800;
export const REMIND_LATER_MS = 21_600_000;
export const CHECK_TIMEOUT_MS = 30_000;

export const CHECK_UPDATE_EVENT = "velmora:check-update";
export const UPDATE_CHECK_STATE_EVENT = "velmora:update-check-state";
export const UPDATE_PUBLISHED_EVENT = "velmora:update-published";

export interface CheckUpdateDetail {
  manual?: boolean;
  source?: string;
}

export interface UpdateCheckStateDetail {
  checking: boolean;
}

// What the feed offered, as the updater hands it over.
export interface OfferedUpdate {
  version: string;
  currentVersion: string;
  body?: string | null;
  rawJson?: Record<string, unknown> | null;
}

export interface UpdateInformation {
  available: boolean;
  currentVersion: string;
  latestVersion: string;
  title: string;
  notes: string;
  assetName: string;
  forced: boolean;
}

export const ASSET_NAME = "官方签名更新包";

export function updateInformation(offer: OfferedUpdate | null, currentVersion: string): UpdateInformation {
  if (!offer) {
    return {
      available: false,
      currentVersion,
      latestVersion: currentVersion,
      title: "当前已是最新版本",
      notes: "暂无可用更新。",
      assetName: ASSET_NAME,
      forced: false,
    };
  }
  const notes = (offer.body ?? "").trim();
  return {
    available: true,
    currentVersion: offer.currentVersion || currentVersion,
    latestVersion: offer.version,
    title: "Velmora AI " + offer.version,
    notes: notes || "此版本包含功能改进与稳定性修复。",
    assetName: ASSET_NAME,
    forced: offer.rawJson?.forced === true,
  };
}

export type CheckKind = "manual" | "automatic";

export function checkKindOf(detail: CheckUpdateDetail | null | undefined): CheckKind {
  return detail?.manual === false ? "automatic" : "manual";
}

// An automatic check keeps quiet about a version the user skipped (unless it is forced) and about any version
// while the user asked to be reminded later. A manual check always shows what it found.
export function offeredSilently(
  kind: CheckKind,
  update: Pick<UpdateInformation, "latestVersion" | "forced">,
  storage: Storage | undefined,
  now: number,
): boolean {
  if (kind === "manual") return false;
  if (!update.forced && readStoredText(storage, SKIPPED_UPDATE_KEY) === update.latestVersion) return true;
  const remindAfter = Number(readStoredText(storage, REMIND_AFTER_KEY) ?? "");
  return Number.isFinite(remindAfter) && remindAfter > now;
}

// ---- download progress ----

export interface DownloadCount {
  downloaded: number;
  total: number | null;
}

export const NO_DOWNLOAD: DownloadCount = { downloaded: 0, total: null };

export type DownloadEvent =
  | { event: "Started"; data?: { contentLength?: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished"; data?: unknown };

export function countDownload(count: DownloadCount, event: DownloadEvent): DownloadCount {
  switch (event.event) {
    case "Started": {
      const total = event.data?.contentLength;
      return { downloaded: 0, total: typeof total === "number" && total > 0 ? total : null };
    }
    case "Progress":
      return { ...count, downloaded: count.downloaded + event.data.chunkLength };
    case "Finished":
      return count.total === null ? count : { ...count, downloaded: count.total };
  }
}

// Rounded and at most 100; unknown without a total.
export function downloadPercent(count: DownloadCount): number | null {
  if (count.total === null || count.total <= 0) return null;
  return Math.min(100, Math.round((count.downloaded / count.total) * 100));
}

const BYTES_PER_MB = 1_048_576;

export function formatMegabytes(bytes: number): string {
  if (!Number.isFinite(bytes) || bytes <= 0) return "0 MB";
  const megabytes = bytes / BYTES_PER_MB;
  return megabytes.toFixed(megabytes >= 10 ? 1 : 2) + " MB";
}

export function downloadHeadline(count: DownloadCount): string {
  const percent = downloadPercent(count);
  return percent === null ? "正在下载更新…" : `正在下载 ${percent}%`;
}

export function downloadAmount(count: DownloadCount): string {
  const done = formatMegabytes(count.downloaded);
  return count.total === null ? done : `${done} / ${formatMegabytes(count.total)}`;
}
