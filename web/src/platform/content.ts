// What the platform offers a signed-in account besides the account itself: points, the managed channel's
// catalogue, managed templates with their inbox, and the page's error reports.

import type { PlatformSession } from "../bridge/platformRecords";
import type { JsonObject } from "../bridge/workRecords";
import { platformBaseUrl } from "./buildConfig";
import { platformRequest } from "./request";

// The platform's model catalogue as it answers it; the state merges it into the settings.
export interface ManagedCatalogue {
  version: string;
  models: unknown[];
  modelPools?: unknown[];
}

type Token = Pick<PlatformSession, "accessToken">;

export function fetchPointsSummary(session: Token, signal?: AbortSignal): Promise<JsonObject> {
  return platformRequest("/v1/account/points-summary?timeZone=Asia%2FShanghai", { method: "GET", signal }, session.accessToken);
}

export function fetchDefaultProviderCatalog(session: Token, signal?: AbortSignal): Promise<ManagedCatalogue> {
  return platformRequest("/v1/default-provider/catalog", { method: "GET", signal }, session.accessToken);
}

// An element of the managed template list.
export interface ManagedTemplate {
  kind: string; // "prompt_optimization", "image_processing", "storyboard"
  code: string;
  name: string;
  content: string;
  revision: number;
  userModified: boolean;
}

export function fetchManagedTemplates(session: Token): Promise<ManagedTemplate[]> {
  return platformRequest("/v1/templates", { method: "GET" }, session.accessToken);
}

export function overrideManagedTemplate(session: Token, code: string, name: string, content: string) {
  return platformRequest<ManagedTemplate>(
    `/v1/templates/${encodeURIComponent(code)}/override`,
    { method: "PUT", body: { name, content } },
    session.accessToken,
  );
}

const messagePath = (id: string) => `/v1/template-messages/${encodeURIComponent(id)}`;

export function fetchTemplateMessages(session: Token): Promise<JsonObject[]> {
  return platformRequest("/v1/template-messages", { method: "GET" }, session.accessToken);
}

// Without ids every message is dismissed.
export function dismissTemplateMessages(session: Token, messageIds?: string[]): Promise<JsonObject> {
  return platformRequest(
    "/v1/template-messages/dismiss",
    { method: "POST", body: messageIds ? { messageIds } : {} },
    session.accessToken,
  );
}

export function fetchTemplateMessage(session: Token, id: string): Promise<JsonObject> {
  return platformRequest(messagePath(id), { method: "GET" }, session.accessToken);
}

export function markTemplateMessageRead(session: Token, id: string): Promise<JsonObject> {
  return platformRequest(messagePath(id) + "/read", { method: "PATCH" }, session.accessToken);
}

export function markTemplateMessageCopied(session: Token, id: string): Promise<JsonObject> {
  return platformRequest(messagePath(id) + "/copied", { method: "PATCH" }, session.accessToken);
}

// A build without a platform address sends no reports at all.
export async function postClientErrorReport(session: Token, report: JsonObject): Promise<void> {
  if (!platformBaseUrl()) return;
  await platformRequest("/v1/error-logs", { method: "POST", body: report }, session.accessToken);
}
