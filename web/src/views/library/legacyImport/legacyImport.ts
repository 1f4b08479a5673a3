// What the legacy import dialog shows: its texts, the three figures of a preview, the first records, the
// footer and the import button, and the notice after an import. The dialog (LegacyImportDialog) only lays
// these out.

import type { LibraryImportItem, LibraryImportPreview, LibraryImportResult } from "../../../bridge/workRecords";
import { trimText } from "../../../lib/text";

export const LEGACY_IMPORT_TEXT = {
  open: "导入旧记录",
  title: "导入旧作品库",
  eyebrow: "迁移工具",
  intro: "选择旧安装目录，一键识别历史记录并复制本地视频、封面与参考素材。",
  field: "旧作品库目录",
  placeholder: "请选择旧数据目录",
  choose: "选择目录",
  hint: "支持旧版 SQLite / JSON 记录；如果只剩视频文件，也会尝试按文件名恢复。",
  inspect: "一键识别旧记录",
  inspecting: "正在识别…",
  readOnlyNote: "只读取旧目录，不会修改原文件",
  readOnlyDetail: "识别后会先展示摘要；确认导入时，媒体会复制到当前作品库的 Imported 文件夹。",
  empty: "没有可导入的记录。",
  recognisedFrom: "已识别：",
  repeatable: "支持重复识别，已导入记录会自动跳过。",
  cancel: "取消",
  importing: "导入中…",
  untitled: "未命名作品",
  noPrompt: "未记录提示词",
  noCost: "未提供费用",
  noticeTitle: "旧记录已导入",
  recordsFound: "识别记录",
  pending: "待导入",
  missingMedia: "媒体待定位",
} as const;

// How many records of the preview the dialog lists; the rest are summed up in one line.
export const SHOWN_ITEMS = 8;

export interface PreviewFigure {
  label: string;
  value: number;
  warning: boolean;
}

export interface PreviewRow {
  id: string;
  title: string;
  prompt: string;
  cost: string;
  warning: boolean;
}

export function pendingCount(preview: LibraryImportPreview): number {
  return Math.max(0, preview.total - preview.alreadyImported);
}

export function previewFigures(preview: LibraryImportPreview): PreviewFigure[] {
  return [
    { label: LEGACY_IMPORT_TEXT.recordsFound, value: preview.total, warning: false },
    { label: LEGACY_IMPORT_TEXT.pending, value: pendingCount(preview), warning: false },
    { label: LEGACY_IMPORT_TEXT.missingMedia, value: preview.missingMedia, warning: preview.missingMedia !== 0 },
  ];
}

export function costText(cost: number | null): string {
  return cost === null ? LEGACY_IMPORT_TEXT.noCost : "¥" + cost.toFixed(2);
}

function previewRow(item: LibraryImportItem): PreviewRow {
  return {
    id: item.id,
    title: item.title || LEGACY_IMPORT_TEXT.untitled,
    prompt: item.prompt || LEGACY_IMPORT_TEXT.noPrompt,
    cost: costText(item.cost),
    warning: item.missingMedia !== 0,
  };
}

export function previewRows(preview: LibraryImportPreview): PreviewRow[] {
  return preview.items.slice(0, SHOWN_ITEMS).map(previewRow);
}

// "还有 {} 条记录" under the list, or null when every record is shown.
export function moreRecordsText(preview: LibraryImportPreview): string | null {
  const more = preview.items.length - SHOWN_ITEMS;
  return more > 0 ? `还有 ${more} 条记录` : null;
}

export function footerText(preview: LibraryImportPreview | null): string {
  return preview?.databasePath ? LEGACY_IMPORT_TEXT.recognisedFrom + preview.databasePath : LEGACY_IMPORT_TEXT.repeatable;
}

export function canInspect(field: string, busy: boolean): boolean {
  return !busy && trimText(field) !== "";
}

export function canImport(preview: LibraryImportPreview | null, busy: boolean): boolean {
  return preview !== null && !busy && preview.total !== preview.alreadyImported;
}

export function importButtonText(preview: LibraryImportPreview | null, busy: boolean): string {
  if (busy) return LEGACY_IMPORT_TEXT.importing;
  return `导入 ${preview ? pendingCount(preview) : 0} 条记录`;
}

export function importNotice(result: LibraryImportResult): { title: string; message: string } {
  let message = `已导入 ${result.imported} 条作品`;
  if (result.skipped !== 0) message += `，跳过 ${result.skipped} 条重复记录`;
  if (result.missingMedia !== 0) message += `，${result.missingMedia} 个媒体文件待定位`;
  return { title: LEGACY_IMPORT_TEXT.noticeTitle, message: message + "。" };
}
