// The provider dialog's actions: checking the form, saving the profile with its typed key, and then testing
// the connection or discovering the service's models; and removing a whole provider.

import {
  discoverServiceModels,
  testImageAiConnection,
  testOpenAiConnection,
  testSeedanceConnection,
} from "../../../bridge/commands/services";
import { SESSION_EXPIRED_MESSAGE } from "../../../bridge/pageCommands";
import type { AiModelRecord, ApiServiceProfile, AppSettings, ServiceKind } from "../../../bridge/settingsRecords";
import type { ConnectionTestResult } from "../../../bridge/workRecords";
import { isManagedServiceId } from "../../../state/settings/features";
import { trimText, trimmedBaseUrl } from "../../../lib/text";
import type { SettingsPageDeps } from "../draft/draftSaves";
import { categoryOfKind, customProfiles, KINDS, providerKey } from "./providers";
import { serviceList } from "../../../state/settings/lookup";
import type { DiscoveryTarget } from "./modelPaneState";

export type ProviderAction = "save" | "test" | "discover";

export const TEST_DISCARDED = "账号已切换，本次连接测试结果已丢弃；请在当前账号下重试。";
export const DISCOVERY_DISCARDED = "账号已切换，本次模型识别结果已丢弃；请在当前账号下重试。";

// The first text of the dialog's checks that refuses the action, if any.
export function providerFormRefusal(
  profile: Pick<ApiServiceProfile, "name" | "baseUrl" | "keyConfigured">,
  typedKey: string,
  action: ProviderAction,
): string | undefined {
  const baseUrl = trimmedBaseUrl(profile.baseUrl);
  if (!trimText(profile.name) || !baseUrl) return "请填写供应商名称和服务地址。";
  if (action !== "save" && !profile.keyConfigured && !trimText(typedKey)) {
    return "请先输入 API Key，再测试连接或识别模型。";
  }
  try {
    new URL(baseUrl);
  } catch {
    return "服务地址需要是有效的 http/https 地址。";
  }
  return undefined;
}

function firstModelWith(library: readonly AiModelRecord[], profileId: string, category: string, capability: string) {
  return library.find(
    (record) => record.category === category && record.serviceId === profileId && record.capabilities.includes(capability),
  )?.modelId;
}

export interface ProviderCheckDeps extends Pick<SettingsPageDeps, "userId" | "notify"> {
  draft(): AppSettings;
}

export async function testProviderConnection(
  deps: ProviderCheckDeps,
  kind: ServiceKind,
  profile: ApiServiceProfile,
): Promise<ConnectionTestResult> {
  const userId = deps.userId();
  if (!userId) throw new Error(SESSION_EXPIRED_MESSAGE);
  const target = { serviceId: profile.id, baseUrl: profile.baseUrl, protocol: profile.protocol };
  let result: ConnectionTestResult;
  if (kind === "video") {
    result = await testSeedanceConnection(userId, target);
  } else if (kind === "chat") {
    const model = firstModelWith(deps.draft().modelLibrary, profile.id, "text", "chat");
    const felo = profile.protocol === "felo-search";
    if (!model && !felo) throw new Error("请先识别或手动添加该服务的文字模型。");
    result = await testOpenAiConnection(userId, target, felo ? "" : (model ?? ""));
  } else {
    const model = firstModelWith(deps.draft().modelLibrary, profile.id, "image", "image-generation");
    if (!model) throw new Error("请先识别或手动添加该服务的图像模型。");
    result = await testImageAiConnection(userId, target, model);
  }
  if (deps.userId() !== userId) throw new Error(TEST_DISCARDED);
  if (result.success) {
    deps.notify("success", `“${profile.name}”连接正常`, `${result.message} 延迟 ${result.latencyMs}ms。`);
  } else {
    deps.notify("error", `“${profile.name}”连接失败`, result.message);
  }
  return result;
}

// The discovered ids go to the model pane through `show`, filed under the profile's category and the profile.
export async function discoverProviderModels(
  deps: ProviderCheckDeps,
  kind: ServiceKind,
  profile: ApiServiceProfile,
  show: (target: DiscoveryTarget, ids: string[], userId: string) => void,
): Promise<{ discovered: number; added: number }> {
  const userId = deps.userId();
  if (!userId) throw new Error(SESSION_EXPIRED_MESSAGE);
  const ids = await discoverServiceModels(userId, profile);
  if (deps.userId() !== userId) throw new Error(DISCOVERY_DISCARDED);
  show({ category: categoryOfKind(kind), serviceId: profile.id }, ids, userId);
  deps.notify(
    "success",
    "模型识别完成",
    `从“${profile.name}”识别到 ${ids.length} 个模型，请选择要加入模型库的项目。`,
  );
  return { discovered: ids.length, added: 0 };
}

// The kind's list with the profile added (new) or put in place of its saved self.
export function listWithProfile(settings: AppSettings, kind: ServiceKind, profile: ApiServiceProfile): ApiServiceProfile[] {
  const list = serviceList(settings, categoryOfKind(kind));
  return list.some((entry) => entry.id === profile.id)
    ? list.map((entry) => (entry.id === profile.id ? profile : entry))
    : [...list, profile];
}

export interface ProviderRemoval {
  kind: ServiceKind;
  profiles: ApiServiceProfile[];
  activeId: string;
  removedIds: string[];
}

// Removing a provider removes, in every kind, the non-managed profiles of that provider; another provider on
// the same address stays.
export function providerRemovals(settings: AppSettings, of: Pick<ApiServiceProfile, "name" | "baseUrl">): ProviderRemoval[] {
  const key = providerKey(of);
  return KINDS.flatMap((kind) => {
    const removed = customProfiles(settings, kind).filter((profile) => providerKey(profile) === key);
    if (removed.length === 0) return [];
    const ids = new Set(removed.map((profile) => profile.id));
    const remaining = serviceList(settings, categoryOfKind(kind)).filter(
      (profile) => isManagedServiceId(profile.id) || !ids.has(profile.id),
    );
    return [{ kind, profiles: remaining, activeId: remaining[0]?.id ?? "", removedIds: [...ids] }];
  });
}
