// Collects the page's own script errors and every error notice, strips them of anything sensitive and posts
// them to the platform's error log while a user is signed in. What cannot be sent waits in local storage for
// the next sign-in, session change or return online. It never shows anything and never throws: a reporter that
// fails must not add a second error to the first.

import type { PlatformSession } from "../../bridge/platformRecords";
import type { JsonObject } from "../../bridge/workRecords";
import { postClientErrorReport } from "../../platform/content";
import { PAGE_VERSION } from "../appVersion";
import { localStore } from "../webStorage";
import { errorFingerprint } from "./fingerprint";
import { redactText } from "./redact";
import { appendToReportQueue, newestReports, readReportQueue, writeReportQueue, type ReportBody } from "./reportQueue";

export type ReportSource = "window.error" | "unhandledrejection" | "ui.notification";

const SOURCE_LIMIT = 100;
const MESSAGE_LIMIT = 4000;
const STACK_LIMIT = 12000;
const CONTEXT_LIMIT = 240;
const PLATFORM_LIMIT = 80;
const REPEAT_WINDOW_MS = 30_000;

const UNNAMED_SCRIPT_ERROR = "未命名脚本错误";
const UNHANDLED_ASYNC_ERROR = "未处理的异步错误";

// The details a caller may add; each goes as redacted text.
export interface ReportContext {
  operation?: unknown;
  component?: unknown;
  statusCode?: unknown;
  taskId?: unknown;
  capability?: unknown;
  model?: unknown;
  aspectRatio?: unknown;
  imageSize?: unknown;
}

const CONTEXT_KEYS: readonly (keyof ReportContext)[] = [
  "operation",
  "component",
  "statusCode",
  "taskId",
  "capability",
  "model",
  "aspectRatio",
  "imageSize",
];

type ReportingSession = Pick<PlatformSession, "accessToken">;

export interface ReporterEnvironment {
  post(session: ReportingSession, body: ReportBody): Promise<unknown>;
  now(): number;
  online(): boolean;
  storage(): Storage | undefined;
  userAgent(): string;
  pagePath(): string;
}

const browserEnvironment: ReporterEnvironment = {
  post: (session, body) => postClientErrorReport(session, body),
  now: () => Date.now(),
  online: () => typeof navigator === "undefined" || navigator.onLine !== false,
  storage: localStore,
  userAgent: () => (typeof navigator === "undefined" ? "" : navigator.userAgent ?? ""),
  pagePath: () => (typeof location === "undefined" ? "" : location.pathname),
};

function reportContext(context: ReportContext | undefined): JsonObject {
  const body: JsonObject = {};
  if (!context) return body;
  for (const key of CONTEXT_KEYS) {
    if (context[key] !== undefined) body[key] = redactText(context[key], CONTEXT_LIMIT);
  }
  return body;
}

export class ClientErrorReporter {
  private session: ReportingSession | null = null;
  private readonly lastAccepted = new Map<string, number>();
  private removeListeners: (() => void) | null = null;
  // Set while a queue pass runs: the reports queued meanwhile, which the pass keeps behind its failures.
  private queuedDuringPass: ReportBody[] | null = null;
  private passAgain = false;

  constructor(private readonly env: ReporterEnvironment = browserEnvironment) {}

  setSession(session: ReportingSession | null): void {
    this.session = session;
    if (session) void this.sendQueue();
  }

  // Listens to the window's script errors, unhandled rejections and return online. A second install while the
  // first is active answers the same remover.
  install(target: Window = window): () => void {
    if (this.removeListeners) return this.removeListeners;
    const onError = (event: ErrorEvent) => {
      const stack = event.error instanceof Error ? event.error.stack : undefined;
      void this.report("error", "window.error", event.message || UNNAMED_SCRIPT_ERROR, stack);
    };
    const onRejection = (event: PromiseRejectionEvent) => {
      const reason: unknown = event.reason;
      const error =
        reason instanceof Error ? reason : new Error(reason === undefined || reason === null ? UNHANDLED_ASYNC_ERROR : String(reason));
      void this.report("error", "unhandledrejection", error.message, error.stack);
    };
    const onOnline = () => void this.sendQueue();
    target.addEventListener("error", onError);
    target.addEventListener("unhandledrejection", onRejection);
    target.addEventListener("online", onOnline);
    const remove = () => {
      target.removeEventListener("error", onError);
      target.removeEventListener("unhandledrejection", onRejection);
      target.removeEventListener("online", onOnline);
      if (this.removeListeners === remove) this.removeListeners = null;
    };
    this.removeListeners = remove;
    return remove;
  }

  // Records one error. `page` is the shell's page key for notices; other reports carry the document's path.
  async report(
    level: string | undefined,
    source: ReportSource,
    message: unknown,
    stack?: string,
    page?: string,
    context?: ReportContext,
  ): Promise<void> {
    try {
      const session = this.session;
      if (!session) return;
      const redactedSource = redactText(source, SOURCE_LIMIT);
      const redactedMessage = redactText(message, MESSAGE_LIMIT);
      const redactedStack = stack ? redactText(stack, STACK_LIMIT) : undefined;
      const fingerprint = errorFingerprint(redactedSource, redactedMessage, redactedStack);

      const now = this.env.now();
      const last = this.lastAccepted.get(fingerprint);
      if (last !== undefined && now - last < REPEAT_WINDOW_MS) return;
      this.lastAccepted.set(fingerprint, now);

      const body: ReportBody = { level: level || "error", source: redactedSource, message: redactedMessage };
      if (redactedStack !== undefined) body.stack = redactedStack;
      body.appVersion = PAGE_VERSION;
      body.platform = this.env.userAgent().slice(0, PLATFORM_LIMIT) || "unknown";
      body.page = page ?? this.env.pagePath();
      body.fingerprint = fingerprint;
      body.context = reportContext(context);

      if (!this.env.online() || !(await this.posted(session, body))) this.enqueue(body);
    } catch {
      // a reporter never adds an error of its own
    }
  }

  // Posts the queued reports one after another, oldest first. One pass at a time; a request during a pass
  // runs one more pass after it, so no report is posted twice.
  async sendQueue(): Promise<void> {
    if (this.queuedDuringPass) {
      this.passAgain = true;
      return;
    }
    try {
      do {
        this.passAgain = false;
        await this.sendQueueOnce();
      } while (this.passAgain);
    } catch {
      // storage trouble: the queue waits for the next occasion
    }
  }

  private async sendQueueOnce(): Promise<void> {
    const session = this.session;
    if (!session || !this.env.online()) return;
    const pending = readReportQueue(this.env.storage());
    if (pending.length === 0) return;
    this.queuedDuringPass = [];
    const failed: ReportBody[] = [];
    try {
      for (const body of pending) {
        if (!(await this.posted(session, body))) failed.push(body);
      }
    } finally {
      const queuedMeanwhile = this.queuedDuringPass;
      this.queuedDuringPass = null;
      writeReportQueue(this.env.storage(), [...failed, ...queuedMeanwhile]);
    }
  }

  private async posted(session: ReportingSession, body: ReportBody): Promise<boolean> {
    try {
      await this.env.post(session, body);
      return true;
    } catch {
      return false;
    }
  }

  // Stored at once, so a report survives the page closing mid-pass; a running pass also keeps it for its
  // write-back.
  private enqueue(body: ReportBody): void {
    if (this.queuedDuringPass) this.queuedDuringPass = newestReports([...this.queuedDuringPass, body]);
    appendToReportQueue(this.env.storage(), body);
  }
}

// The page's one reporter.
export const clientErrorReporter = new ClientErrorReporter();
