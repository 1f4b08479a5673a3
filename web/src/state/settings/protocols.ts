// Protocol identifiers and the rules that pick the protocol a model is called with. These rules are the
// backend's, case for case (a shared table of cases checks both), so a model never shows one protocol in the
// page and calls another.

import { externalRelayHost } from "../../platform/buildConfig";
import type { AiModelRecord, ApiServiceProfile, ServiceCategory } from "../../bridge/settingsRecords";
import { trimText } from "../../lib/text";

// In the order the settings page offers them.
export const PROTOCOLS_BY_CATEGORY: Record<ServiceCategory, readonly string[]> = {
  video: ["auto-video", "seedance-video", "gemini-veo", "vizuvo-video"],
  text: [
    "auto-chat",
    "seedance-chat",
    "openai-chat",
    "felo-search",
    "vizuvo-chat",
    "openai-responses",
    "anthropic-messages",
    "gemini-generate-content",
  ],
  image: ["auto-image", "seedance-json-image", "seedance-image", "openai-image", "vizuvo-image", "gemini-image"],
};

// The protocols of the managed channel: they leave the choice to the model id and never reach a request.
export const MANAGED_PROTOCOLS: Record<ServiceCategory, string> = {
  video: "auto-video",
  text: "auto-chat",
  image: "auto-image",
};

export function isServiceCategory(value: unknown): value is ServiceCategory {
  return value === "video" || value === "text" || value === "image";
}

export function isManagedProtocol(protocol: string): boolean {
  return protocol === "auto-video" || protocol === "auto-chat" || protocol === "auto-image";
}

export function protocolCategory(protocol: string): ServiceCategory | undefined {
  return (Object.keys(PROTOCOLS_BY_CATEGORY) as ServiceCategory[]).find((category) =>
    PROTOCOLS_BY_CATEGORY[category].includes(protocol),
  );
}

export function isProtocolOf(category: string, protocol: unknown): protocol is string {
  return typeof protocol === "string" && isServiceCategory(category) && protocolCategory(protocol) === category;
}

// Only ASCII letters change case, as in the backend.
function asciiLower(text: string): string {
  return text.replace(/[A-Z]/g, (letter) => letter.toLowerCase());
}

// The image model's own id: trimmed, the part after the last "/", lower-cased.
export function imageModelId(modelId: string): string {
  const trimmed = trimText(modelId);
  return asciiLower(trimmed.slice(trimmed.lastIndexOf("/") + 1));
}

function isGoogleImageFamily(ownId: string): boolean {
  return ownId.startsWith("gemini-") || ownId.startsWith("imagen-");
}

const includesAny = (text: string, parts: string[]) => parts.some((part) => text.includes(part));

export function inferModelProtocol(category: string, modelId: string, serviceProtocol: string): string {
  if (!isManagedProtocol(serviceProtocol) && protocolCategory(serviceProtocol) === category) return serviceProtocol;
  const m = asciiLower(trimText(modelId));
  switch (category) {
    case "text":
      if (includesAny(m, ["claude", "anthropic"])) return "anthropic-messages";
      if (includesAny(m, ["gemini", "gemma"])) return "gemini-generate-content";
      if (m.includes("responses") || ["o1", "o3", "o4"].some((prefix) => m.startsWith(prefix))) {
        return "openai-responses";
      }
      if (m.includes("vizuvo")) return "vizuvo-chat";
      return "openai-chat";
    case "video":
      if (m.includes("veo")) return "gemini-veo";
      if (includesAny(m, ["vizuvo", "/media/"])) return "vizuvo-video";
      return "seedance-video";
    case "image":
      if (isGoogleImageFamily(imageModelId(modelId))) return "gemini-image";
      if (includesAny(m, ["nano-banana", "nano_banana", "seedream", "doubao"])) return "openai-image";
      if (includesAny(m, ["gemini", "imagen"])) return "gemini-image";
      if (m.includes("vizuvo")) return "vizuvo-image";
      if (includesAny(m, ["gpt-image", "dall-e"])) return "openai-image";
      return "seedance-image";
    default:
      return "openai-chat";
  }
}

// A URL on the external relay host (or a subdomain); text that is no URL counts when it names the host.
export function isExternalRelayHost(url: string): boolean {
  const relayHost = externalRelayHost();
  if (!relayHost) return false;
  try {
    const host = new URL(trimText(url)).hostname.toLowerCase();
    if (host) return host === relayHost || host.endsWith("." + relayHost);
  } catch {
    // not an absolute URL: fall through to the text test
  }
  return url.toLowerCase().includes(relayHost);
}

type RecordProtocolFields = Pick<AiModelRecord, "category" | "modelId" | "protocol" | "protocolExplicit">;

function storedRecordProtocol(serviceProtocol: string, record: RecordProtocolFields): string {
  const { category } = record;
  // Older versions stored gemini-image for nano-banana models that the relays serve through the OpenAI form.
  if (category === "image" && !record.protocolExplicit && record.protocol === "gemini-image") {
    if (isGoogleImageFamily(imageModelId(record.modelId))) return "gemini-image";
    if (includesAny(asciiLower(record.modelId), ["nano-banana", "nano_banana"])) return "openai-image";
    return "gemini-image";
  }
  if (record.protocol && !isManagedProtocol(record.protocol) && protocolCategory(record.protocol) === category) {
    return record.protocol;
  }
  return inferModelProtocol(category, record.modelId, serviceProtocol);
}

function correctRelayImageProtocol(baseUrl: string, modelId: string, protocol: string): string {
  if (!isExternalRelayHost(baseUrl)) return protocol;
  const id = imageModelId(modelId);
  if (isGoogleImageFamily(id)) return "gemini-image";
  if (id.startsWith("gpt-image-") || id.startsWith("dall-e") || id.includes("nano-banana")) return "openai-image";
  return protocol;
}

// The protocol a library record is called with on its service; a protocol the user chose is never corrected.
export function recordProtocol(
  profile: Pick<ApiServiceProfile, "baseUrl" | "protocol">,
  record: RecordProtocolFields,
): string {
  const protocol = storedRecordProtocol(profile.protocol, record);
  if (record.category !== "image" || record.protocolExplicit) return protocol;
  return correctRelayImageProtocol(profile.baseUrl, record.modelId, protocol);
}
