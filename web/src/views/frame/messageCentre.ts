// What the message centre counts and how it names things: unread entries, the badge, times and the kinds of
// template messages.

import type { TemplateMessage } from "../../state/appState";
import type { NotificationEntry } from "../../state/notices/noticeLists";
import { firstCodePoints, textOf, trimText } from "../../lib/text";

export function unreadCount(notifications: readonly NotificationEntry[], messages: readonly TemplateMessage[]): number {
  return notifications.filter((entry) => !entry.read).length + messages.filter((message) => !message.readAt).length;
}

export function messageCentreLabel(unread: number): string {
  return unread > 0 ? `${unread} 条未读消息` : "消息中心";
}

// The badge's text; "" draws an empty dot (nothing unread, but a status line to look at); null draws none.
export function badgeText(unread: number, statusShown: boolean): string | null {
  if (unread > 9) return "9+";
  if (unread > 0) return String(unread);
  return statusShown ? "" : null;
}

function sameDay(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

// Hour and minute for today, month and day in front of them otherwise; nothing for an unreadable time.
export function messageTime(iso: unknown, now: Date = new Date()): string {
  const date = new Date(textOf(iso));
  if (Number.isNaN(date.getTime())) return "";
  const time: Intl.DateTimeFormatOptions = { hour: "2-digit", minute: "2-digit" };
  return sameDay(date, now)
    ? date.toLocaleTimeString("zh-CN", time)
    : date.toLocaleString("zh-CN", { month: "numeric", day: "numeric", ...time });
}

export function fullTime(iso: unknown): string {
  const date = new Date(textOf(iso));
  return Number.isNaN(date.getTime()) ? "" : date.toLocaleString("zh-CN");
}

export function templateKindLabel(kind: unknown): string {
  if (kind === "image_processing") return "AI 图像处理";
  if (kind === "storyboard") return "分镜脚本";
  return "提示词优化";
}

// The settings section in which a message's kind of template is edited.
export function templateSection(kind: unknown): string {
  if (kind === "storyboard") return "storyboard";
  if (kind === "image_processing") return "image-processing";
  return "video-optimize";
}

const PREVIEW_LENGTH = 80;

export function messageName(message: TemplateMessage): string {
  return textOf(message.name) || textOf(message.templateName);
}

// The message's note, or else the beginning of its content.
export function messageSummary(message: TemplateMessage): string {
  const note = trimText(textOf(message.note));
  if (note) return note;
  const content = trimText(textOf(message.contentPreview) || textOf(message.content)).replace(/\s+/g, " ");
  const preview = firstCodePoints(content, PREVIEW_LENGTH);
  return preview === content ? content : preview + "…";
}
