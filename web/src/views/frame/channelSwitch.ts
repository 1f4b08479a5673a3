// The channel switch between the platform's managed services ("default") and the user's own ("custom"). The
// custom choice is remembered per user, so switching back to "custom" restores it.

import type { AppSettings, ServiceCategory } from "../../bridge/settingsRecords";
import { isManagedServiceId, SERVICE_LIST_KEYS } from "../../state/settings/features";
import { activeServiceId, serviceList } from "../../state/settings/lookup";
import { isRecord, textOf } from "../../lib/text";
import { readStoredJson, writeStoredJson } from "../../state/webStorage";

export type ProviderMode = "default" | "custom";

// The remembered ids by the names the choice is stored under.
export interface ProviderChoice {
  video: string;
  chat: string;
  image: string;
}

const CHOICE_CATEGORIES: readonly [keyof ProviderChoice, ServiceCategory][] = [
  ["video", "video"],
  ["chat", "text"],
  ["image", "image"],
];

export const SELECTION_KEY_PREFIX = "vl-custom-provider-selection:";

export function selectionKey(userId: string): string {
  return SELECTION_KEY_PREFIX + encodeURIComponent(userId);
}

// Unreadable text counts as no choice at all.
export function rememberedChoice(storage: Storage | undefined, userId: string): ProviderChoice {
  const stored = readStoredJson(storage, selectionKey(userId));
  const fields = isRecord(stored) ? stored : {};
  return { video: textOf(fields.video), chat: textOf(fields.chat), image: textOf(fields.image) };
}

export function rememberChoice(storage: Storage | undefined, userId: string, choice: ProviderChoice): void {
  writeStoredJson(storage, selectionKey(userId), choice);
}

function choiceOf(pick: (category: ServiceCategory, name: keyof ProviderChoice) => string): ProviderChoice {
  const choice = {} as ProviderChoice;
  for (const [name, category] of CHOICE_CATEGORIES) choice[name] = pick(category, name);
  return choice;
}

function chosenFor(settings: AppSettings, category: ServiceCategory, target: ProviderMode, wanted: string): string {
  const list = serviceList(settings, category);
  if (target === "default") return list.find((profile) => isManagedServiceId(profile.id))?.id ?? activeServiceId(settings, category);
  const own = list.filter((profile) => !isManagedServiceId(profile.id));
  const found = own.find((profile) => profile.id === wanted) ?? own.find((profile) => profile.keyConfigured) ?? own[0];
  return found?.id ?? activeServiceId(settings, category);
}

export type SwitchPlan =
  | { kind: "none" } // already in that mode
  | { kind: "noCustomService" }
  | { kind: "switch"; settings: AppSettings; remember: ProviderChoice };

export function planChannelSwitch(settings: AppSettings, target: ProviderMode, remembered: ProviderChoice): SwitchPlan {
  if (settings.providerMode === target) return { kind: "none" };
  // The choice in effect: what is active while in the custom mode, what was remembered while in the default one.
  const inEffect = settings.providerMode === "custom" ? choiceOf((category) => activeServiceId(settings, category)) : remembered;
  const next = choiceOf((category, name) => chosenFor(settings, category, target, inEffect[name]));
  if (target === "custom" && Object.values(next).every(isManagedServiceId)) return { kind: "noCustomService" };
  const switched: AppSettings = { ...settings, providerMode: target };
  for (const [name, category] of CHOICE_CATEGORIES) {
    (switched[SERVICE_LIST_KEYS[category].active] as string) = next[name];
  }
  return { kind: "switch", settings: switched, remember: target === "custom" ? next : inEffect };
}
