import { describe, expect, it } from "vitest";
import {
  NO_DOWNLOAD,
  REMIND_AFTER_KEY,
  SKIPPED_UPDATE_KEY,
  countDownload,
  downloadAmount,
  downloadHeadline,
  downloadPercent,
  formatMegabytes,
  offeredSilently,
  updateInformation,
  type DownloadEvent,
} from "./updateRules";

function storageWith(entries: Record<string, string>): Storage {
  localStorage.clear();
  for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
  return localStorage;
}

describe("update information", () => {
  it("names the offered version, falls back to the standard notes and reads only a true forced flag", () => {
    const offered = updateInformation({ version: "0.6.0", currentVersion: "0.5.14", body: "  ", rawJson: { forced: "true" } }, "0.5.14");
    expect(offered).toEqual({
      available: true,
      currentVersion: "0.5.14",
      latestVersion: "0.6.0",
      title: "Velmora AI 0.6.0",
      notes: "此版本包含功能改进与稳定性修复。",
      assetName: "官方签名更新包",
      forced: false,
    });
    expect(updateInformation({ version: "0.6.0", currentVersion: "0.5.14", rawJson: { forced: true } }, "x").forced).toBe(true);
    expect(updateInformation(null, "0.5.14")).toMatchObject({
      available: false,
      latestVersion: "0.5.14",
      title: "当前已是最新版本",
      notes: "暂无可用更新。",
    });
  });
});

describe("when an automatic check stays silent", () => {
  const now = 1_000_000;
  const cases: [string, Record<string, string>, { latestVersion: string; forced: boolean }, boolean, boolean][] = [
    // name, storage, offer, silent when automatic, silent when manual
    ["nothing stored", {}, { latestVersion: "0.6.0", forced: false }, false, false],
    ["the skipped version", { [SKIPPED_UPDATE_KEY]: "0.6.0" }, { latestVersion: "0.6.0", forced: false }, true, false],
    ["another version than the skipped one", { [SKIPPED_UPDATE_KEY]: "0.6.0" }, { latestVersion: "0.6.1", forced: false }, false, false],
    ["a forced update that was skipped", { [SKIPPED_UPDATE_KEY]: "0.6.0" }, { latestVersion: "0.6.0", forced: true }, false, false],
    ["reminding later", { [REMIND_AFTER_KEY]: String(now + 1) }, { latestVersion: "0.6.0", forced: false }, true, false],
    ["reminding later, forced", { [REMIND_AFTER_KEY]: String(now + 1) }, { latestVersion: "0.6.0", forced: true }, true, false],
    ["a reminder that has passed", { [REMIND_AFTER_KEY]: String(now) }, { latestVersion: "0.6.0", forced: false }, false, false],
    ["an unreadable reminder", { [REMIND_AFTER_KEY]: "soon" }, { latestVersion: "0.6.0", forced: false }, false, false],
  ];
  it.each(cases)("%s", (_name, stored, offer, automatic, manual) => {
    expect(offeredSilently("automatic", offer, storageWith(stored), now)).toBe(automatic);
    expect(offeredSilently("manual", offer, storageWith(stored), now)).toBe(manual);
  });
});

describe("download progress", () => {
  const run = (events: DownloadEvent[]) => events.reduce(countDownload, NO_DOWNLOAD);

  it("counts from the announced total and ends at it", () => {
    const started = run([{ event: "Started", data: { contentLength: 4_000_000 } }]);
    const partway = run([
      { event: "Started", data: { contentLength: 4_000_000 } },
      { event: "Progress", data: { chunkLength: 1_000_000 } },
      { event: "Progress", data: { chunkLength: 1_000_000 } },
    ]);
    expect(downloadHeadline(started)).toBe("正在下载 0%");
    expect(downloadHeadline(partway)).toBe("正在下载 50%");
    expect(downloadAmount(partway)).toBe("1.91 MB / 3.81 MB");
    const finished = countDownload(partway, { event: "Finished" });
    expect(finished.downloaded).toBe(4_000_000);
    expect(downloadPercent(finished)).toBe(100);
  });

  it("never shows more than 100 and restarts the count on a new start", () => {
    const over = run([
      { event: "Started", data: { contentLength: 100 } },
      { event: "Progress", data: { chunkLength: 150 } },
    ]);
    expect(downloadPercent(over)).toBe(100);
    expect(countDownload(over, { event: "Started", data: { contentLength: 10 } })).toEqual({ downloaded: 0, total: 10 });
  });

  it("without a total shows only the amount and no percentage", () => {
    const unknown = run([
      { event: "Started", data: { contentLength: null } },
      { event: "Progress", data: { chunkLength: 12_582_912 } },
      { event: "Finished" },
    ]);
    expect(downloadPercent(unknown)).toBeNull();
    expect(downloadHeadline(unknown)).toBe("正在下载更新…");
    expect(downloadAmount(unknown)).toBe("12.0 MB");
  });

  it.each([
    [0, "0 MB"],
    [Number.NaN, "0 MB"],
    [-5, "0 MB"],
    [524_288, "0.50 MB"],
    [10_485_759, "10.00 MB"],
    [10_485_760, "10.0 MB"],
    [157_286_400, "150.0 MB"],
  ])("%s bytes read %s", (bytes, text) => {
    expect(formatMegabytes(bytes)).toBe(text);
  });
});
