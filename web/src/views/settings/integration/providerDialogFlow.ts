// One action of the provider dialog from start to end: the form checks, the save of the profile with its typed
// key (which also makes it the active service of its kind), then the test or the discovery.

import type { ApiServiceProfile, AppSettings, ServiceKind } from "../../../bridge/settingsRecords";
import type { ConnectionTestResult } from "../../../bridge/workRecords";
import { errorText } from "../../../lib/errorText";
import { trimText, trimmedBaseUrl } from "../../../lib/text";
import { listWithProfile, providerFormRefusal, type ProviderAction } from "./providerActions";
import type { ProviderServicesChange } from "./providerSave";

export type MessageTone = "success" | "error";

export interface DialogOutcome {
  message?: { tone: MessageTone; text: string };
  close: boolean;
  // The profile as saved (tidied, with its key flag), once the save stage passed.
  profile?: ApiServiceProfile;
}

export interface ProviderDialogHandlers {
  draft(): AppSettings;
  saveProviderServices(change: ProviderServicesChange): Promise<boolean>;
  testProviderConnection(kind: ServiceKind, profile: ApiServiceProfile): Promise<ConnectionTestResult>;
  discoverProviderModels(kind: ServiceKind, profile: ApiServiceProfile): Promise<{ discovered: number; added: number }>;
}

const failed = (text: string, profile?: ApiServiceProfile): DialogOutcome => ({
  message: { tone: "error", text },
  close: false,
  profile,
});

export async function runProviderDialogAction(
  handlers: ProviderDialogHandlers,
  action: ProviderAction,
  kind: ServiceKind,
  edited: ApiServiceProfile,
  typedKey: string,
): Promise<DialogOutcome> {
  const refusal = providerFormRefusal(edited, typedKey, action);
  if (refusal) return failed(refusal);
  const key = trimText(typedKey);
  const tidied = { ...edited, name: trimText(edited.name), baseUrl: trimmedBaseUrl(edited.baseUrl) };
  let profile: ApiServiceProfile | undefined;
  try {
    const saved = await handlers.saveProviderServices({
      kind,
      profiles: listWithProfile(handlers.draft(), kind, tidied),
      activeId: tidied.id,
      keys: key ? { [tidied.id]: key } : {},
      removedIds: [],
      successNotice: action === "save" ? "now" : "later",
    });
    if (!saved) return { close: false };
    profile = { ...tidied, keyConfigured: tidied.keyConfigured || key !== "" };
    if (action === "save") return { message: { tone: "success", text: "供应商配置已保存。" }, close: true, profile };
    if (action === "discover") {
      const { discovered } = await handlers.discoverProviderModels(kind, profile);
      return {
        message: { tone: "success", text: `识别到 ${discovered} 个模型，请选择要加入模型库的项目。` },
        close: true,
        profile,
      };
    }
    const result = await handlers.testProviderConnection(kind, profile);
    const message = result.success
      ? { tone: "success" as const, text: `连接正常 · ${result.latencyMs}ms` }
      : { tone: "error" as const, text: result.message };
    return { message, close: false, profile };
  } catch (error) {
    return failed(errorText(error), profile);
  }
}
