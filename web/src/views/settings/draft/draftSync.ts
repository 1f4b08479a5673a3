// The settings page edits a draft copy of the settings. These rules decide what the draft becomes when the
// stored settings change under it: from elsewhere in the page, from a key operation, or from one of the page's
// own saves.

import type {
  ApiServiceProfile,
  AppSettings,
  ImagePromptPreset,
  PromptOptimizationTemplate,
} from "../../../bridge/settingsRecords";
import { CATEGORIES, SERVICE_LIST_KEYS } from "../../../state/settings/features";

const json = (value: unknown) => JSON.stringify(value);

export function sameSettings(a: AppSettings, b: AppSettings): boolean {
  return json(a) === json(b);
}

export function isUnsaved(draft: AppSettings, saved: AppSettings): boolean {
  return !sameSettings(draft, saved);
}

type Key = keyof AppSettings;
const keysOf = (settings: AppSettings) => Object.keys(settings) as Key[];

// `base` with every key the user changed in `draft` (against `previousSaved`) kept as the user has it.
// Keys listed in `untouched` always come from `base`.
export function withUserEdits(
  base: AppSettings,
  draft: AppSettings,
  previousSaved: AppSettings,
  untouched: readonly Key[] = [],
): AppSettings {
  const next: Record<string, unknown> = { ...base };
  for (const key of keysOf(draft)) {
    if (untouched.includes(key)) continue;
    if (json(draft[key]) !== json(previousSaved[key])) next[key] = draft[key];
  }
  return next as unknown as AppSettings;
}

const LEGACY_KEY_FLAGS = ["seedanceKeyConfigured", "openAiKeyConfigured", "imageAiKeyConfigured"] as const;

// The user's own list, with the key flags the new record knows for the same services.
function withKeyFlagsOf(list: ApiServiceProfile[], incoming: ApiServiceProfile[]): ApiServiceProfile[] {
  return list.map((profile) => {
    const known = incoming.find((entry) => entry.id === profile.id);
    return known ? { ...profile, keyConfigured: known.keyConfigured } : profile;
  });
}

interface ManagedEntry {
  id: string;
  managedCode: string | null;
}

// The user's unmanaged entries, then the incoming managed ones; a managed entry the user changed stays as the
// user has it.
function mergedManagedList<T extends ManagedEntry>(draft: T[], previousSaved: T[], incoming: T[]): T[] {
  const changedByUser = (entry: T) => {
    const before = previousSaved.find((saved) => saved.id === entry.id && saved.managedCode === entry.managedCode);
    return !before || json(before) !== json(entry);
  };
  const userManaged = draft.filter((entry) => entry.managedCode && changedByUser(entry));
  const incomingManaged = incoming
    .filter((entry) => entry.managedCode)
    .map((entry) => userManaged.find((own) => own.managedCode === entry.managedCode) ?? entry);
  return [...draft.filter((entry) => !entry.managedCode), ...incomingManaged];
}

const MANAGED_TEMPLATE_LISTS = ["promptOptimizationTemplates", "imagePromptPresets", "storyboardPromptTemplates"] as const;

// The draft after the stored settings changed from `previousSaved` to `incoming`. Without unsaved edits the
// draft simply becomes the new record.
export function draftAfterIncoming(
  draft: AppSettings,
  previousSaved: AppSettings,
  incoming: AppSettings,
  keepEdits: boolean,
): AppSettings {
  if (!keepEdits) return incoming;
  const listKeys = CATEGORIES.map((category) => SERVICE_LIST_KEYS[category].list);
  const next = withUserEdits(incoming, draft, previousSaved, [...LEGACY_KEY_FLAGS, ...listKeys, ...MANAGED_TEMPLATE_LISTS]);
  for (const key of listKeys) {
    if (json(draft[key]) !== json(previousSaved[key])) next[key] = withKeyFlagsOf(draft[key], incoming[key]);
  }
  next.promptOptimizationTemplates = mergedManagedList<PromptOptimizationTemplate>(
    draft.promptOptimizationTemplates,
    previousSaved.promptOptimizationTemplates,
    incoming.promptOptimizationTemplates,
  );
  next.imagePromptPresets = mergedManagedList<ImagePromptPreset>(
    draft.imagePromptPresets,
    previousSaved.imagePromptPresets,
    incoming.imagePromptPresets,
  );
  next.storyboardPromptTemplates = mergedManagedList<PromptOptimizationTemplate>(
    draft.storyboardPromptTemplates,
    previousSaved.storyboardPromptTemplates,
    incoming.storyboardPromptTemplates,
  );
  return next;
}
