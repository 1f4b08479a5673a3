// The notices the page shows: short-lived toasts and the message centre's entries, which outlive a reload.

import { isRecord } from "../../lib/text";
import { readStoredJson, writeStoredJson } from "../webStorage";

export type Tone = "success" | "error" | "info";

export interface Toast {
  id: string;
  tone: Tone;
  title: string;
  message: string;
}

export interface NotificationEntry extends Toast {
  createdAt: string; // ISO 8601
  read: boolean;
}

export const TOAST_LIFETIME_MS = 5200;
export const NOTIFICATION_LIMIT = 30;
export const NOTIFICATIONS_KEY = "vl-system-notifications";

// Newest first; the oldest beyond the limit drop out.
export function withNotification(list: readonly NotificationEntry[], entry: NotificationEntry): NotificationEntry[] {
  return [entry, ...list].slice(0, NOTIFICATION_LIMIT);
}

export function allRead(list: readonly NotificationEntry[]): NotificationEntry[] {
  return list.map((entry) => (entry.read ? entry : { ...entry, read: true }));
}

export function withoutIds<T extends { id: string }>(list: readonly T[], ids: Iterable<string>): T[] {
  const gone = new Set(ids);
  return list.filter((entry) => !gone.has(entry.id));
}

// The stored list, its first 30 entries; anything unreadable gives an empty list.
export function readStoredNotifications(storage: Storage | undefined): NotificationEntry[] {
  const stored = readStoredJson(storage, NOTIFICATIONS_KEY);
  if (!Array.isArray(stored)) return [];
  return stored.filter(isRecord).slice(0, NOTIFICATION_LIMIT) as unknown as NotificationEntry[];
}

export function writeStoredNotifications(storage: Storage | undefined, list: readonly NotificationEntry[]): void {
  writeStoredJson(storage, NOTIFICATIONS_KEY, list);
}
