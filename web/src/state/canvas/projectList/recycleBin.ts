// The recycle bin of canvas projects: 30 days of keeping before the stored copy is deleted for good.

import { isRecord, trimText } from "../../../lib/text";
import type { CanvasProject } from "../projectRecords";
import { normalizeProject } from "./projects";

export const RETENTION_HOURS = 720;
const HOUR_MS = 3_600_000;
const DAY_MS = 24 * HOUR_MS;

export interface BinEntry {
  project: CanvasProject;
  deletedAt: string;
  expiresAt: string;
}

const parsedTime = (text: unknown): number => (typeof text === "string" ? Date.parse(text) : Number.NaN);

// Entries with an unreadable project or a missing or unparsable time are dropped.
export function normalizeBin(values: unknown): BinEntry[] {
  if (!Array.isArray(values)) return [];
  const entries: BinEntry[] = [];
  for (const value of values) {
    if (!isRecord(value)) continue;
    const project = normalizeProject(value.project);
    if (!project || Number.isNaN(parsedTime(value.deletedAt)) || Number.isNaN(parsedTime(value.expiresAt))) continue;
    entries.push({ project, deletedAt: value.deletedAt as string, expiresAt: value.expiresAt as string });
  }
  return entries;
}

// The bin with the project first (replacing an older entry of the same id).
export function putInBin(bin: readonly BinEntry[], project: CanvasProject, now: Date): BinEntry[] {
  const entry = {
    project,
    deletedAt: now.toISOString(),
    expiresAt: new Date(now.getTime() + RETENTION_HOURS * HOUR_MS).toISOString(),
  };
  return [entry, ...bin.filter((other) => other.project.id !== project.id)];
}

export const isExpired = (entry: BinEntry, now: Date) => parsedTime(entry.expiresAt) <= now.getTime();

export function splitExpired(bin: readonly BinEntry[], now: Date): { kept: BinEntry[]; expired: BinEntry[] } {
  return { kept: bin.filter((e) => !isExpired(e, now)), expired: bin.filter((e) => isExpired(e, now)) };
}

// "剩余 {n} 天可恢复" with the remaining days rounded up, or "即将清理" once nothing remains.
export function remainingLabel(entry: BinEntry, now: Date): string {
  const left = parsedTime(entry.expiresAt) - now.getTime();
  return left > 0 ? `剩余 ${Math.ceil(left / DAY_MS)} 天可恢复` : "即将清理";
}

// The restored name: "{name}（恢复）" when another project has the same trimmed name.
export function restoredName(project: CanvasProject, list: readonly CanvasProject[]): string {
  const trimmed = trimText(project.name);
  return list.some((other) => trimText(other.name) === trimmed) ? `${project.name}（恢复）` : project.name;
}
