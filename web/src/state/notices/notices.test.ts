import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AppSettings } from "../../bridge/settingsRecords";
import { record, settingsWith } from "../settings/testing/fixtures";
import { AppRuntime } from "../runtime";
import { testEnvironment } from "../testing/testEnvironment";
import { initialAppState } from "../appState";
import { managedModelLabeller } from "./modelLabels";
import { NOTIFICATIONS_KEY, readStoredNotifications } from "./noticeLists";

const managed = (category: "video" | "image" | "text", modelId: string, name = modelId) =>
  record(category, `velmora-default-${category}`, modelId, { name });

function settingsFor(providerMode: string): AppSettings {
  return settingsWith({
    providerMode,
    modelLibrary: [
      managed("video", "seedance-2.0-fast-multi", "快速视频"),
      managed("video", "seedance-2.0-fast", "seedance-2.0-fast"),
      managed("image", "gpt-4", " "),
      managed("text", "deepseek-v3"),
      record("video", "own-service", "own-model", { name: "自有模型" }),
    ],
  });
}

describe("model labels in notices", () => {
  const label = managedModelLabeller(settingsFor("default"));

  it.each([
    ["a named model", "模型 seedance-2.0-fast-multi 不可用。", "模型 快速视频 不可用。"],
    ["the longer id wins over its prefix", "seedance-2.0-fast-multi, seedance-2.0-fast", "快速视频, 默认视频模型"],
    ["a model without its own name", "图像模型 gpt-4：额度不足", "图像模型 默认图像模型：额度不足"],
    ["text category word", "deepseek-v3 超时", "默认文字模型 超时"],
    ["end of a sentence", "未找到 gpt-4.", "未找到 默认图像模型."],
    ["never inside another id", "gpt-4o-mini 和 gpt-4.1 和 my-gpt-4", "gpt-4o-mini 和 gpt-4.1 和 my-gpt-4"],
    ["not a managed service", "own-model 失败", "own-model 失败"],
  ])("%s", (_name, input, expected) => {
    expect(label(input)).toBe(expected);
  });

  it("leaves every text alone in the custom mode", () => {
    expect(managedModelLabeller(settingsFor("custom"))("seedance-2.0-fast-multi")).toBe("seedance-2.0-fast-multi");
  });
});

describe("notify", () => {
  let env: ReturnType<typeof testEnvironment>;
  let rt: AppRuntime;

  beforeEach(() => {
    vi.useFakeTimers();
    localStorage.clear();
    env = testEnvironment();
    rt = new AppRuntime(env, { ...initialAppState(), page: "settings", settings: settingsFor("default") });
  });
  afterEach(() => {
    rt.dispose();
    vi.useRealTimers();
  });

  it("shows an error's own text, keeps an entry and reports title and text from the current page", () => {
    rt.notify("error", "AI 优化失败", "模型 seedance-2.0-fast-multi 返回 500");
    const { toasts, notifications } = rt.state();
    expect(toasts).toEqual([{ id: "id-1", tone: "error", title: "AI 优化失败", message: "模型 快速视频 返回 500" }]);
    expect(notifications[0]).toMatchObject({ id: "id-1", tone: "error", message: "模型 快速视频 返回 500", read: false });
    expect(env.reports).toEqual([["error", "ui.notification", "AI 优化失败: 模型 seedance-2.0-fast-multi 返回 500", undefined, "settings"]]);
  });

  it("reports only errors", () => {
    rt.notify("success", "已保存", "好");
    rt.notify("info", "提示", "信息");
    expect(env.reports).toEqual([]);
  });

  it("removes a toast after 5.2 s, or at once when closed, and keeps the message centre entry", () => {
    rt.notify("info", "第一", "");
    vi.advanceTimersByTime(1000);
    rt.notify("info", "第二", "");
    rt.dismissToast("id-2");
    expect(rt.state().toasts.map((toast) => toast.title)).toEqual(["第一"]);
    vi.advanceTimersByTime(4199);
    expect(rt.state().toasts).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(rt.state().toasts).toHaveLength(0);
    expect(rt.state().notifications.map((entry) => entry.title)).toEqual(["第二", "第一"]);
  });

  it("keeps the 30 newest entries, newest first", () => {
    for (let i = 1; i <= 31; i += 1) rt.notify("info", `通知 ${i}`, "");
    const titles = rt.state().notifications.map((entry) => entry.title);
    expect(titles).toHaveLength(30);
    expect(titles[0]).toBe("通知 31");
    expect(titles[29]).toBe("通知 2");
  });
});

describe("stored message centre", () => {
  it("reads the first 30 stored entries and nothing from unreadable text", () => {
    const entries = Array.from({ length: 35 }, (_, i) => ({ id: `n${i}`, tone: "info", title: "t", message: "", createdAt: "", read: false }));
    localStorage.setItem(NOTIFICATIONS_KEY, JSON.stringify(entries));
    expect(readStoredNotifications(localStorage).map((entry) => entry.id)).toEqual(entries.slice(0, 30).map((e) => e.id));
    localStorage.setItem(NOTIFICATIONS_KEY, "[broken");
    expect(readStoredNotifications(localStorage)).toEqual([]);
  });
});
