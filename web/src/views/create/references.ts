// The draft's reference list: how many of each kind a mode takes, what adding files does, the roles that follow
// from the order, and the aliases the user writes into the prompt.

import type { MediaKind, MediaReference } from "../../bridge/workRecords";
import { firstCodePoints, trimText } from "../../lib/text";

export const ALIAS_MAX_LENGTH = 24;

export interface ReferenceLimits {
  total: number;
  perKind: Record<MediaKind, number>;
}

const NONE = { image: 0, video: 0, audio: 0 };

export function referenceLimits(mode: string, wan: boolean): ReferenceLimits {
  if (mode === "multi") {
    return wan
      ? { total: 20, perKind: { image: 10, video: 5, audio: 5 } }
      : { total: 15, perKind: { image: 9, video: 3, audio: 3 } };
  }
  if (mode === "i2v") return { total: 2, perKind: { ...NONE, image: 2 } };
  return { total: 0, perKind: NONE };
}

export interface Refusal {
  title: string;
  message: string;
}

const FORMAT_REFUSAL: Refusal = { title: "素材格式不适用", message: "首尾帧模式只能添加 JPG、PNG 或 WEBP 图片。" };

function countRefusal(mode: string, wan: boolean): Refusal {
  const message =
    mode === "i2v"
      ? "首尾帧最多支持首帧和尾帧两张图片。"
      : wan
        ? "Wan 3.0 最多支持图片 10 张、视频 5 个、音频 5 个。"
        : "多模态最多支持图片 9 张、视频 3 个、音频 3 个。";
  return { title: "素材数量已达上限", message };
}

// Roles follow the order: in first-and-last-frame mode the first image opens the video and the rest close it.
export function withRoles(references: readonly MediaReference[], mode: string): MediaReference[] {
  return references.map((reference, index) => {
    const role = mode !== "i2v" ? "reference" : index === 0 ? "first_frame" : "last_frame";
    return reference.role === role ? reference : { ...reference, role };
  });
}

export interface AddResult {
  references: MediaReference[];
  refusals: Refusal[];
}

// Files already attached are skipped; files the mode cannot take are refused, each reason once.
export function addReferences(current: readonly MediaReference[], incoming: readonly MediaReference[], mode: string, wan: boolean): AddResult {
  const limits = referenceLimits(mode, wan);
  const references = [...current];
  const refusals: Refusal[] = [];
  const refuse = (refusal: Refusal) => {
    if (!refusals.some((seen) => seen.message === refusal.message)) refusals.push(refusal);
  };
  for (const reference of incoming) {
    if (references.some((attached) => attached.path === reference.path)) continue;
    if (mode === "i2v" && reference.kind !== "image") {
      refuse(FORMAT_REFUSAL);
      continue;
    }
    const sameKind = references.filter((attached) => attached.kind === reference.kind).length;
    const kindLimit = limits.perKind[reference.kind as MediaKind] ?? 0;
    if (references.length >= limits.total || sameKind >= kindLimit) {
      refuse(countRefusal(mode, wan));
      continue;
    }
    references.push(reference);
  }
  return { references: withRoles(references, mode), refusals };
}

export function withoutReference(references: readonly MediaReference[], id: string, mode: string): MediaReference[] {
  return withRoles(
    references.filter((reference) => reference.id !== id),
    mode,
  );
}

export function movedReference(references: readonly MediaReference[], from: number, to: number, mode: string): MediaReference[] {
  if (from === to || from < 0 || from >= references.length || to < 0 || to >= references.length) return [...references];
  const list = [...references];
  const [moved] = list.splice(from, 1);
  list.splice(to, 0, moved);
  return withRoles(list, mode);
}

// A drag becomes a move only once the pointer has travelled this far.
export const DRAG_START_DISTANCE = 6;

export function dragStarted(dx: number, dy: number): boolean {
  return Math.hypot(dx, dy) > DRAG_START_DISTANCE;
}

// ---- aliases ----

export function typedAlias(text: string): string {
  return firstCodePoints(text, ALIAS_MAX_LENGTH);
}

export function withAlias(references: readonly MediaReference[], id: string, text: string): MediaReference[] {
  const alias = typedAlias(text);
  return references.map((reference) => (reference.id === id ? { ...reference, alias: alias || null } : reference));
}

const aliasKey = (alias: string | null) => trimText(alias ?? "").toLowerCase();

// The first alias (as typed, trimmed) that an earlier reference already uses, compared without case.
export function duplicateAlias(references: readonly MediaReference[]): string | null {
  const seen = new Set<string>();
  for (const reference of references) {
    const key = aliasKey(reference.alias);
    if (!key) continue;
    if (seen.has(key)) return trimText(reference.alias ?? "");
    seen.add(key);
  }
  return null;
}

// The ids of the references whose alias another reference uses too, to mark them in the list.
export function duplicateAliasIds(references: readonly MediaReference[]): Set<string> {
  const counts = new Map<string, number>();
  for (const reference of references) {
    const key = aliasKey(reference.alias);
    if (key) counts.set(key, (counts.get(key) ?? 0) + 1);
  }
  return new Set(references.filter((reference) => (counts.get(aliasKey(reference.alias)) ?? 0) > 1).map((reference) => reference.id));
}

export function kindCounts(references: readonly MediaReference[]): Record<MediaKind, number> {
  const counts = { image: 0, video: 0, audio: 0 };
  for (const reference of references) {
    if (reference.kind in counts) counts[reference.kind as MediaKind] += 1;
  }
  return counts;
}

// The label the prompt can use for the reference when it has no alias: @Image 2 for the second image.
export function referenceLabel(references: readonly MediaReference[], index: number): string {
  const reference = references[index];
  const word = reference.kind === "video" ? "Video" : reference.kind === "audio" ? "Audio" : "Image";
  const n = references.slice(0, index + 1).filter((entry) => entry.kind === reference.kind).length;
  return `@${word} ${n}`;
}
