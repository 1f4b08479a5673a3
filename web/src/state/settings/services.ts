// The three service lists in the page's normal form, the settings keys derived from them, and the key flags.

import type { ApiServiceProfile, AppSettings, ServiceCategory } from "../../bridge/settingsRecords";
import { imageReversePromptText } from "./builtinTexts";
import {
  CATEGORIES,
  DEFAULT_IMAGE_MODEL,
  DEFAULT_SPEECH_MODEL,
  DEFAULT_TEXT_MODEL,
  DEFAULT_VIDEO_MODEL,
  SERVICE_LIST_KEYS,
  builtinServiceProfile,
  isManagedServiceId,
} from "./features";
import { normalizeModelLibrary } from "./modelLibrary";
import { PROTOCOLS_BY_CATEGORY } from "./protocols";
import { activeService, serviceList } from "./lookup";
import { isRecord, trimText, trimmedBaseUrl, trimmedTextOf } from "../../lib/text";

const MAX_PROFILES_PER_LIST = 20;

function normalizeProfiles(
  stored: unknown,
  category: ServiceCategory,
  legacyBaseUrl: unknown,
  legacyKeyFlag: boolean,
): ApiServiceProfile[] {
  if (!Array.isArray(stored)) {
    // Settings from before the lists existed: the built-in service, pointed where the single setting pointed.
    const builtin = builtinServiceProfile(category);
    return [
      {
        ...builtin,
        baseUrl: trimmedBaseUrl(legacyBaseUrl) || builtin.baseUrl,
        keyConfigured: isManagedServiceId(builtin.id) || builtin.builtin || legacyKeyFlag,
      },
    ];
  }
  const kept: ApiServiceProfile[] = [];
  for (const entry of stored) {
    if (kept.length === MAX_PROFILES_PER_LIST) break;
    if (!isRecord(entry)) continue;
    const id = trimmedTextOf(entry.id);
    const name = trimmedTextOf(entry.name);
    const baseUrl = trimmedBaseUrl(entry.baseUrl);
    const protocol = trimmedTextOf(entry.protocol);
    const usable = id && name && baseUrl && PROTOCOLS_BY_CATEGORY[category].includes(protocol);
    if (!usable || kept.some((earlier) => earlier.id === id)) continue;
    const keyConfigured = isManagedServiceId(id)
      ? true
      : typeof entry.keyConfigured === "boolean"
        ? entry.keyConfigured
        : legacyKeyFlag;
    kept.push({ id, name, baseUrl, protocol, builtin: entry.builtin === true, keyConfigured });
  }
  return kept;
}

function imageModelFallback(settings: AppSettings): string {
  const protocol = activeService(settings, "image")?.protocol;
  if (protocol === "openai-image") return "gpt-image-2.5-sunburst";
  if (protocol === "gemini-image") return "gemini-2.5-flash-image";
  return DEFAULT_IMAGE_MODEL;
}

const trimmedOr = (value: unknown, fallback: string) => trimmedTextOf(value) || fallback;

// Service lists, active services, the legacy base URLs and key flags, the model keys and prompt keys, then the
// model library and pools.
export function normalizeServiceSettings(input: AppSettings): AppSettings {
  const settings: AppSettings = { ...input };
  settings.providerMode = input.providerMode === "custom" ? "custom" : "default";
  const legacyKeyFlag =
    input.seedanceKeyConfigured === true || input.openAiKeyConfigured === true || input.imageAiKeyConfigured === true;

  for (const category of CATEGORIES) {
    const keys = SERVICE_LIST_KEYS[category];
    const profiles = normalizeProfiles(input[keys.list], category, input[keys.baseUrl], legacyKeyFlag);
    const activeId = trimmedTextOf(input[keys.active]);
    const active = profiles.find((profile) => profile.id === activeId) ?? profiles[0];
    settings[keys.list] = profiles;
    settings[keys.active] = active?.id ?? "";
    settings[keys.baseUrl] = active?.baseUrl ?? "";
    settings[keys.keyFlag] = profiles.some((profile) => profile.keyConfigured);
  }

  const textModel = trimmedOr(input.openAiModel, DEFAULT_TEXT_MODEL);
  settings.videoAiModel = trimmedOr(input.videoAiModel, DEFAULT_VIDEO_MODEL);
  settings.openAiModel = textModel;
  settings.videoReverseSpeechModel = trimmedOr(input.videoReverseSpeechModel, DEFAULT_SPEECH_MODEL);
  settings.videoReverseVisualModel = trimmedOr(input.videoReverseVisualModel, textModel);
  settings.videoReverseRewriteModel = trimmedOr(input.videoReverseRewriteModel, textModel);
  settings.imageReverseModel = trimmedOr(input.imageReverseModel, textModel);
  settings.imageAiModel = trimmedOr(input.imageAiModel, imageModelFallback(settings));

  settings.videoReverseVisualPromptTemplate = trimmedTextOf(input.videoReverseVisualPromptTemplate);
  settings.videoReverseRewritePromptTemplate = trimmedTextOf(input.videoReverseRewritePromptTemplate);
  settings.layerAiErasePromptTemplate = trimmedTextOf(input.layerAiErasePromptTemplate);
  settings.layerAiModifyPromptTemplate = trimmedTextOf(input.layerAiModifyPromptTemplate);
  settings.layerAiSketchPromptTemplate = trimmedTextOf(input.layerAiSketchPromptTemplate);
  settings.imageReversePromptTemplate = trimmedOr(input.imageReversePromptTemplate, trimText(imageReversePromptText));

  return normalizeModelLibrary(settings);
}

// Key flags after the program answered which services hold a key. `concerned` limits the change to some
// services; managed services always count as having one.
export function applyKeyStatuses(
  settings: AppSettings,
  idsWithKey: readonly string[],
  concerned?: readonly string[],
): AppSettings {
  const withKey = new Set(idsWithKey);
  const touched = concerned ? new Set(concerned) : undefined;
  const next: AppSettings = { ...settings };
  for (const category of CATEGORIES) {
    next[SERVICE_LIST_KEYS[category].list] = serviceList(settings, category).map((profile) =>
      touched && !touched.has(profile.id)
        ? profile
        : { ...profile, keyConfigured: isManagedServiceId(profile.id) || withKey.has(profile.id) },
    );
  }
  return normalizeServiceSettings(next);
}
