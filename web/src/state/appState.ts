// The state the page state container holds and every view reads through `useApp`.

import type { PlatformSession } from "../bridge/platformRecords";
import type { AppSettings } from "../bridge/settingsRecords";
import type {
  GenerationDraft,
  MediaTemplate,
  PromptTemplate,
  UploadProgress,
  VideoTask,
} from "../bridge/workRecords";
import { platformBaseUrl } from "../platform/buildConfig";
import { loadInitialDraft } from "./draft";
import type { NotificationEntry, Toast } from "./notices/noticeLists";
import { readStoredNotifications } from "./notices/noticeLists";
import { pageDefaultSettings } from "./settings/defaults";
import { localStore } from "./webStorage";

export type Connection = "online" | "offline";

export interface AccountState {
  session: PlatformSession | null;
  connection: Connection;
  loading: boolean;
  configured: boolean; // the build has a platform service address
  notice?: string; // shown by the sign-in screen; empty or absent shows nothing
}

export interface SubmissionState {
  active: boolean;
  progress: UploadProgress | null;
}

export interface ImageProcessingJob {
  referenceId: string;
  presetName: string;
  startedAt: string;
}

export interface PromptOptimizationJob {
  id: string;
  templateId: string;
  templateName: string;
  sourcePrompt: string;
  startedAt: string;
}

// An entry of the platform's template inbox, as the platform sends it.
export interface TemplateMessage {
  id: string;
  readAt?: string | null;
  copiedAt?: string | null;
  [member: string]: unknown;
}

export interface AppState {
  ready: boolean;
  account: AccountState;
  page: string;
  settings: AppSettings;
  draft: GenerationDraft;
  tasks: VideoTask[];
  templates: PromptTemplate[];
  mediaTemplates: MediaTemplate[];
  toasts: Toast[];
  notifications: NotificationEntry[];
  templateMessages: TemplateMessage[];
  submission: SubmissionState;
  imageProcessingJobs: Record<string, ImageProcessingJob>;
  promptOptimizationJob: PromptOptimizationJob | null;
}

export function browserOnline(): boolean {
  return typeof navigator === "undefined" || navigator.onLine !== false;
}

export function connectionOf(online: boolean): Connection {
  return online ? "online" : "offline";
}

export function initialAppState(online = browserOnline()): AppState {
  return {
    ready: false,
    account: { session: null, connection: connectionOf(online), loading: true, configured: Boolean(platformBaseUrl()) },
    page: "create",
    settings: pageDefaultSettings(),
    draft: loadInitialDraft(),
    tasks: [],
    templates: [],
    mediaTemplates: [],
    toasts: [],
    notifications: readStoredNotifications(localStore()),
    templateMessages: [],
    submission: { active: false, progress: null },
    imageProcessingJobs: {},
    promptOptimizationJob: null,
  };
}

export function signedInUserId(state: AppState): string {
  return state.account.session?.user.id ?? "";
}
