import { describe, expect, it } from "vitest";
import type { NotificationEntry } from "../../state/notices/noticeLists";
import { badgeText, messageCentreLabel, messageSummary, messageTime, templateKindLabel, templateSection, unreadCount } from "./messageCentre";

function notice(read: boolean): NotificationEntry {
  return { id: crypto.randomUUID(), tone: "info", title: "t", message: "m", createdAt: "2026-01-01T00:00:00Z", read };
}

describe("the message centre", () => {
  it("counts unread notices and unread template messages, and shows 9+ above nine", () => {
    const notifications = [...Array.from({ length: 11 }, () => notice(false)), notice(true)];
    const messages = [{ id: "m1" }, { id: "m2", readAt: "2026-01-01T00:00:00Z" }];
    const unread = unreadCount(notifications, messages);
    expect(unread).toBe(12);
    expect(badgeText(unread, false)).toBe("9+");
    expect(messageCentreLabel(unread)).toBe("12 条未读消息");
    expect(badgeText(3, false)).toBe("3");
  });

  it("shows an empty dot for a running task with nothing unread, and no badge at all otherwise", () => {
    expect(badgeText(0, true)).toBe("");
    expect(badgeText(0, false)).toBeNull();
    expect(messageCentreLabel(0)).toBe("消息中心");
  });

  it("names kinds and the matching template editor", () => {
    expect([templateKindLabel("image_processing"), templateKindLabel("storyboard"), templateKindLabel("x")]).toEqual(["AI 图像处理", "分镜脚本", "提示词优化"]);
    expect([templateSection("storyboard"), templateSection("image_processing"), templateSection(undefined)]).toEqual(["storyboard", "image-processing", "video-optimize"]);
  });

  it("shows the hour alone for today and the date before it otherwise", () => {
    const now = new Date(2026, 4, 6, 18, 0);
    expect(messageTime(new Date(2026, 4, 6, 9, 5).toISOString(), now)).toBe("09:05");
    expect(messageTime(new Date(2026, 3, 30, 21, 7).toISOString(), now)).toBe("4/30 21:07");
    expect(messageTime("not a time", now)).toBe("");
  });

  it("sums up a message by its note, else the start of its content", () => {
    expect(messageSummary({ id: "a", note: " 请更新 ", content: "x" })).toBe("请更新");
    expect(messageSummary({ id: "b", content: "第一行\n第二行" })).toBe("第一行 第二行");
    expect(messageSummary({ id: "c", content: "字".repeat(100) })).toBe("字".repeat(80) + "…");
  });
});
