// The user's own providers as the integration tab shows them: the non-managed service profiles of the three
// lists grouped by base URL, with their kinds, protocol options and labels.

import type { AiModelRecord, ApiServiceProfile, AppSettings, ServiceCategory, ServiceKind } from "../../../bridge/settingsRecords";
import { isManagedServiceId } from "../../../state/settings/features";
import { serviceList } from "../../../state/settings/lookup";
import { trimText, trimmedBaseUrl } from "../../../lib/text";

export const KINDS: readonly ServiceKind[] = ["video", "chat", "image"];

export const KIND_LABELS: Record<ServiceKind, string> = { video: "视频", chat: "文字", image: "图像" };

export function categoryOfKind(kind: ServiceKind): ServiceCategory {
  return kind === "chat" ? "text" : kind;
}

export function kindOfCategory(category: ServiceCategory): ServiceKind {
  return category === "text" ? "chat" : category;
}

export interface ProtocolOption {
  value: string;
  label: string;
  hint: string;
}

// In the order they are offered; the first of each kind is the automatic one a new profile starts with.
export const PROTOCOL_OPTIONS: Record<ServiceKind, readonly ProtocolOption[]> = {
  video: [
    { value: "auto-video", label: "自动识别（按模型切换）", hint: "同一服务可混用视频协议" },
    { value: "seedance-video", label: "Seedance 视频协议", hint: "当前默认协议" },
    { value: "gemini-veo", label: "Gemini Veo 视频协议", hint: "Google AI 原生异步视频生成" },
    { value: "vizuvo-video", label: "VizuVO 视频接口", hint: "VizuVO /v1/media/generate 异步视频" },
  ],
  chat: [
    { value: "auto-chat", label: "自动识别（按模型切换）", hint: "同一服务可混用文字协议" },
    { value: "seedance-chat", label: "Seedance 对话协议", hint: "当前默认协议" },
    { value: "openai-chat", label: "OpenAI Chat Completions", hint: "OpenAI Chat Completions 兼容" },
    { value: "felo-search", label: "Felo 联网搜索", hint: "Felo Search API（无需模型 ID）" },
    { value: "vizuvo-chat", label: "VizuVO 对话接口", hint: "VizuVO OpenAI Chat 兼容" },
    { value: "openai-responses", label: "OpenAI Responses", hint: "OpenAI 新一代 Responses API 兼容" },
    { value: "anthropic-messages", label: "Anthropic Messages", hint: "Claude 原生 Messages API" },
    { value: "gemini-generate-content", label: "Gemini GenerateContent", hint: "Google AI Gemini 原生协议" },
  ],
  image: [
    { value: "auto-image", label: "自动识别（按模型切换）", hint: "同一服务可混用图像协议" },
    {
      value: "seedance-json-image",
      label: "Seedance Images JSON（蒙版试验）",
      hint: "仅供已确认兼容的渠道试验；Seedance 官方 Flux 请选异步图片协议",
    },
    {
      value: "seedance-image",
      label: "Seedance 异步图片协议",
      hint: "Seedance 官方文档接口，支持 flux-3-image；参考图先上传再生成",
    },
    { value: "openai-image", label: "OpenAI Images", hint: "OpenAI Images 兼容" },
    { value: "vizuvo-image", label: "VizuVO 图像接口", hint: "VizuVO Images / Runtime 图像生成" },
    { value: "gemini-image", label: "Gemini 图片协议", hint: "Google AI 原生图片生成与编辑" },
  ],
};

// The protocols a single model may be given: every one of its kind but the automatic one.
export function modelProtocolOptions(kind: ServiceKind): readonly ProtocolOption[] {
  return PROTOCOL_OPTIONS[kind].slice(1);
}

export function protocolLabel(kind: ServiceKind, protocol: string): string {
  return PROTOCOL_OPTIONS[kind].find((option) => option.value === protocol)?.label ?? protocol;
}

// The one form in which provider base URLs are compared.
export function providerUrlKey(baseUrl: string): string {
  return trimmedBaseUrl(baseUrl).toLowerCase();
}

const NAME_SUFFIXES = ["视频服务", "对话服务", "图像服务", "视频 API", "文字 API", "图像 API"];

export function profileDisplayName(name: string): string {
  for (const suffix of NAME_SUFFIXES) {
    if (!name.endsWith(suffix)) continue;
    const shortened = trimText(name.slice(0, -suffix.length));
    return shortened || name;
  }
  return name;
}

export interface ProviderEntry {
  kind: ServiceKind;
  profile: ApiServiceProfile;
}

export interface ProviderGroup {
  key: string;
  name: string;
  baseUrl: string;
  entries: ProviderEntry[];
}

export function customProfiles(settings: AppSettings, kind: ServiceKind): ApiServiceProfile[] {
  return serviceList(settings, categoryOfKind(kind)).filter((profile) => !isManagedServiceId(profile.id));
}

// The provider a profile belongs to: its address and its provider name (the display name without the " Key n"
// that "新增 Key" gives further keys). Two providers at one address, such as two accounts of one relay, stay two.
export function providerKey(profile: Pick<ApiServiceProfile, "name" | "baseUrl">): string {
  const name = profileDisplayName(profile.name).replace(/\s+Key\s+\d+$/, "");
  return `${providerUrlKey(profile.baseUrl)}\n${name}`;
}

export function providerGroups(settings: AppSettings): ProviderGroup[] {
  const groups = new Map<string, ProviderGroup>();
  for (const kind of KINDS) {
    for (const profile of customProfiles(settings, kind)) {
      const key = providerKey(profile);
      const group = groups.get(key) ?? { key, name: profileDisplayName(profile.name), baseUrl: profile.baseUrl, entries: [] };
      group.entries.push({ kind, profile });
      groups.set(key, group);
    }
  }
  return [...groups.values()];
}

// The last connection test of each profile in this visit of the page. A key alone does not make a provider
// connected once its test has just failed; a later save of the profile forgets the outcome.
export type TestOutcome = "passed" | "failed";
export type TestOutcomes = ReadonlyMap<string, TestOutcome>;
const NO_OUTCOMES: TestOutcomes = new Map();

export type GroupState = "已连接" | "连接失败" | "未连接";

export function groupState(group: ProviderGroup, outcomes: TestOutcomes = NO_OUTCOMES): GroupState {
  const keyed = group.entries.filter((entry) => entry.profile.keyConfigured);
  if (keyed.length === 0) return "未连接";
  return keyed.some((entry) => outcomes.get(entry.profile.id) !== "failed") ? "已连接" : "连接失败";
}

export function groupModelCount(group: ProviderGroup, library: readonly AiModelRecord[]): number {
  const ids = new Set(group.entries.map((entry) => entry.profile.id));
  return library.filter((record) => ids.has(record.serviceId)).length;
}

export function groupStatusLine(group: ProviderGroup, library: readonly AiModelRecord[], outcomes?: TestOutcomes): string {
  return `${groupState(group, outcomes)} · ${group.entries.length} 个 Key · ${groupModelCount(group, library)} 个模型`;
}

// "视频", or "视频 Key 2" when the group holds several keys of that kind.
export function chipLabel(group: ProviderGroup, entry: ProviderEntry): string {
  const sameKind = group.entries.filter((other) => other.kind === entry.kind);
  if (sameKind.length < 2) return KIND_LABELS[entry.kind];
  return `${KIND_LABELS[entry.kind]} Key ${sameKind.indexOf(entry) + 1}`;
}

export function chipTitle(entry: ProviderEntry): string {
  return `${entry.profile.name} · ${protocolLabel(entry.kind, entry.profile.protocol)}`;
}

export function connectedSummary(groups: readonly ProviderGroup[], outcomes?: TestOutcomes): string {
  const connected = groups.filter((group) => groupState(group, outcomes) === "已连接").length;
  return `${connected}/${groups.length} 个供应商已连接`;
}

export function withTestOutcome(outcomes: TestOutcomes, profileId: string, outcome: TestOutcome | undefined): TestOutcomes {
  const next = new Map(outcomes);
  if (outcome) next.set(profileId, outcome);
  else next.delete(profileId);
  return next;
}

// The example address a new provider starts with; the user replaces it.
export const EXAMPLE_PROVIDER_BASE_URL = "https://api.example.com/v1";

export function newProfile(kind: ServiceKind, uuid: string, fields: Partial<ApiServiceProfile> = {}): ApiServiceProfile {
  return {
    id: "service-" + uuid,
    name: "新供应商",
    baseUrl: EXAMPLE_PROVIDER_BASE_URL,
    protocol: PROTOCOL_OPTIONS[kind][0].value,
    builtin: false,
    keyConfigured: false,
    ...fields,
  };
}

// "新增 Key": a new profile of the group's first kind on the group's address and protocol.
export function newKeyOf(group: ProviderGroup, uuid: string): ProviderEntry {
  const first = group.entries[0];
  return {
    kind: first.kind,
    profile: newProfile(first.kind, uuid, {
      name: `${group.name} Key ${group.entries.length + 1}`,
      baseUrl: group.baseUrl,
      protocol: first.profile.protocol,
    }),
  };
}

// The count the settings side bar shows: services that are not managed defaults, and those with a key.
export function keySummary(settings: AppSettings): string {
  const own = KINDS.flatMap((kind) => customProfiles(settings, kind));
  return `${own.filter((profile) => profile.keyConfigured).length}/${own.length} 个服务密钥已配置`;
}
