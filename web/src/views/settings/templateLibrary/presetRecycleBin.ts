// Deleted image processing presets, kept per user in local storage for 30 days so that they can be restored.

import type { ImagePromptPreset } from "../../../bridge/settingsRecords";
import { isRecord } from "../../../lib/text";
import { readStoredJson, removeStored, writeStoredJson } from "../../../state/webStorage";

export const RECYCLE_BIN_KEY = "vl-image-prompt-preset-recycle-bin";
export const RECYCLE_BIN_KEEP_MS = 720 * 60 * 60 * 1000;

export interface RecycledPreset {
  preset: ImagePromptPreset;
  deletedAt: string;
  expiresAt: string;
}

// Per-user storage keys of the settings page: the base key, a colon and the URI-encoded user id.
export function userStorageKey(base: string, userId: string): string {
  return `${base}:${userId ? encodeURIComponent(userId) : "signed-out"}`;
}

function readEntry(value: unknown, now: number): RecycledPreset | undefined {
  if (!isRecord(value) || !isRecord(value.preset)) return undefined;
  const { preset, deletedAt, expiresAt } = value;
  if (typeof preset.id !== "string" || typeof preset.name !== "string" || typeof preset.prompt !== "string") return undefined;
  if (typeof deletedAt !== "string" || typeof expiresAt !== "string") return undefined;
  const expires = Date.parse(expiresAt);
  if (!(expires > now)) return undefined;
  return { preset: preset as unknown as ImagePromptPreset, deletedAt, expiresAt };
}

function writeBin(storage: Storage | undefined, key: string, entries: RecycledPreset[]): void {
  if (entries.length === 0) removeStored(storage, key);
  else writeStoredJson(storage, key, entries);
}

// The bin without malformed or expired entries; a bin that lost entries is written back.
export function readRecycleBin(storage: Storage | undefined, userId: string, now: Date): RecycledPreset[] {
  const key = userStorageKey(RECYCLE_BIN_KEY, userId);
  const stored = readStoredJson(storage, key);
  const list = Array.isArray(stored) ? stored : [];
  const kept = list.flatMap((value) => readEntry(value, now.getTime()) ?? []);
  if (stored !== undefined && kept.length !== list.length) writeBin(storage, key, kept);
  if (stored !== undefined && !Array.isArray(stored)) removeStored(storage, key);
  return kept;
}

// The preset goes to the front; an older entry of the same preset id leaves.
export function recyclePreset(
  storage: Storage | undefined,
  userId: string,
  preset: ImagePromptPreset,
  now: Date,
): RecycledPreset[] {
  const entry: RecycledPreset = {
    preset,
    deletedAt: now.toISOString(),
    expiresAt: new Date(now.getTime() + RECYCLE_BIN_KEEP_MS).toISOString(),
  };
  const entries = [entry, ...readRecycleBin(storage, userId, now).filter((e) => e.preset.id !== preset.id)];
  writeBin(storage, userStorageKey(RECYCLE_BIN_KEY, userId), entries);
  return entries;
}

export function removeFromRecycleBin(
  storage: Storage | undefined,
  userId: string,
  presetId: string,
  now: Date,
): RecycledPreset[] {
  const entries = readRecycleBin(storage, userId, now).filter((entry) => entry.preset.id !== presetId);
  writeBin(storage, userStorageKey(RECYCLE_BIN_KEY, userId), entries);
  return entries;
}
