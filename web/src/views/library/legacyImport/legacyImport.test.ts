import { describe, expect, it } from "vitest";
import type { LibraryImportItem, LibraryImportPreview } from "../../../bridge/workRecords";
import {
  canImport,
  canInspect,
  costText,
  footerText,
  importButtonText,
  importNotice,
  moreRecordsText,
  previewFigures,
  previewRows,
} from "./legacyImport";

function item(id: string, fields: Partial<LibraryImportItem> = {}): LibraryImportItem {
  return { id, title: "T", prompt: "P", createdAt: "", status: "completed", cost: null, hasVideo: true, hasCover: false, missingMedia: 0, ...fields };
}

function preview(fields: Partial<LibraryImportPreview> = {}): LibraryImportPreview {
  const items = fields.items ?? [item("a")];
  return { sourcePath: "/old", sourceLabel: "old", databasePath: null, items, total: items.length, alreadyImported: 0, missingMedia: 0, ...fields };
}

describe("legacy import preview", () => {
  it("shows the three figures, never a negative number waiting", () => {
    expect(previewFigures(preview({ total: 5, alreadyImported: 2, missingMedia: 3 }))).toEqual([
      { label: "识别记录", value: 5, warning: false },
      { label: "待导入", value: 3, warning: false },
      { label: "媒体待定位", value: 3, warning: true },
    ]);
    expect(previewFigures(preview({ total: 1, alreadyImported: 4 }))[1].value).toBe(0);
  });

  it("lists the first eight records with their fallbacks and counts the rest", () => {
    const items = Array.from({ length: 11 }, (_, i) => item(`r${i}`));
    items[0] = item("r0", { title: "", prompt: "", cost: 3.456, missingMedia: 1 });
    const shown = previewRows(preview({ items }));
    expect(shown).toHaveLength(8);
    expect(shown[0]).toEqual({ id: "r0", title: "未命名作品", prompt: "未记录提示词", cost: "¥3.46", warning: true });
    expect(shown[1].cost).toBe("未提供费用");
    expect(moreRecordsText(preview({ items }))).toBe("还有 3 条记录");
    expect(moreRecordsText(preview({ items: items.slice(0, 8) }))).toBeNull();
    expect(costText(0)).toBe("¥0.00");
  });

  it("names the database in the footer, else says re-runs are safe", () => {
    expect(footerText(null)).toBe("支持重复识别，已导入记录会自动跳过。");
    expect(footerText(preview())).toBe("支持重复识别，已导入记录会自动跳过。");
    expect(footerText(preview({ databasePath: "/old/velmora.db" }))).toBe("已识别：/old/velmora.db");
  });

  it("enables the buttons only when there is something to do", () => {
    const cases: [string, boolean, boolean][] = [["  ", false, false], ["/old", false, true], ["/old", true, false]];
    for (const [field, busy, expected] of cases) expect(canInspect(field, busy)).toBe(expected);
    expect(canImport(null, false)).toBe(false);
    expect(canImport(preview({ total: 2, alreadyImported: 1 }), false)).toBe(true);
    expect(canImport(preview({ total: 2, alreadyImported: 1 }), true)).toBe(false);
    expect(canImport(preview({ total: 2, alreadyImported: 2 }), false)).toBe(false);
    expect(importButtonText(preview({ total: 4, alreadyImported: 1 }), false)).toBe("导入 3 条记录");
    expect(importButtonText(preview(), true)).toBe("导入中…");
  });

  it("tells what an import did", () => {
    const cases: [number, number, number, string][] = [
      [3, 0, 0, "已导入 3 条作品。"],
      [3, 2, 0, "已导入 3 条作品，跳过 2 条重复记录。"],
      [0, 2, 4, "已导入 0 条作品，跳过 2 条重复记录，4 个媒体文件待定位。"],
      [1, 0, 1, "已导入 1 条作品，1 个媒体文件待定位。"],
    ];
    for (const [imported, skipped, missingMedia, message] of cases) {
      expect(importNotice({ imported, skipped, missingMedia, tasks: [] })).toEqual({ title: "旧记录已导入", message });
    }
  });
});
