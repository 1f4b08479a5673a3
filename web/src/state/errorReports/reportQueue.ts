// Reports that could not be sent wait in the web view's local storage, oldest first, the newest 20 kept.

import type { JsonObject } from "../../bridge/workRecords";
import { isRecord } from "../../lib/text";
import { readStoredJson, writeStoredJson } from "../webStorage";

export const REPORT_QUEUE_KEY = "vl-client-error-queue";
export const REPORT_QUEUE_LIMIT = 20;

export type ReportBody = JsonObject;

// Unreadable or non-array contents count as an empty queue.
export function readReportQueue(storage: Storage | undefined): ReportBody[] {
  const stored = readStoredJson(storage, REPORT_QUEUE_KEY);
  return Array.isArray(stored) ? stored.filter(isRecord).map((body) => body as ReportBody) : [];
}

export function newestReports(reports: readonly ReportBody[]): ReportBody[] {
  return reports.slice(Math.max(0, reports.length - REPORT_QUEUE_LIMIT));
}

export function writeReportQueue(storage: Storage | undefined, reports: readonly ReportBody[]): void {
  writeStoredJson(storage, REPORT_QUEUE_KEY, newestReports(reports));
}

export function appendToReportQueue(storage: Storage | undefined, report: ReportBody): void {
  writeReportQueue(storage, [...readReportQueue(storage), report]);
}
