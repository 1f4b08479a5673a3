// The template lists of the settings in the page's normal form: tidied, limited, older single texts migrated,
// and the page's built-in image template and expansion preset added.

import type {
  AppSettings,
  ImagePromptPreset,
  PromptOptimizationTemplate,
  StoryboardPromptTemplate,
} from "../../bridge/settingsRecords";
import {
  IMAGE_EXPANSION_MANAGED_CODE,
  IMAGE_EXPANSION_PRESET_ID,
  builtinImageExpansionPreset,
  builtinImagePromptTemplate,
} from "./builtinTexts";
import { isRecord, listOf, textOf, trimmedTextOf } from "../../lib/text";

const MAX_OPTIMIZATION_TEMPLATES = 30;

const optionalText = (value: unknown) => (typeof value === "string" ? value : null);
const optionalNumber = (value: unknown) => (typeof value === "number" ? value : null);

function textTemplate(entry: Record<string, unknown>): PromptOptimizationTemplate {
  return {
    id: trimmedTextOf(entry.id),
    name: trimmedTextOf(entry.name),
    content: trimmedTextOf(entry.content),
    builtin: entry.builtin === true,
    managedCode: optionalText(entry.managedCode),
    managedRevision: optionalNumber(entry.managedRevision),
    userModified: entry.userModified === true,
  };
}

// The default id when it names an entry, else the first entry's id, else "".
function defaultIdOf(entries: readonly { id: string }[], wanted: unknown): string {
  const id = textOf(wanted);
  return entries.some((entry) => entry.id === id) ? id : (entries[0]?.id ?? "");
}

interface TextTemplateList {
  templates: PromptOptimizationTemplate[];
  defaultId: string;
  defaultContent: string;
}

// A list that kept no entry takes the older single text as its one entry (and default), when there is one.
function withLegacyText(
  kept: PromptOptimizationTemplate[],
  wantedDefault: unknown,
  legacyText: unknown,
  migrated: { id: string; name: string },
): TextTemplateList {
  const legacy = trimmedTextOf(legacyText);
  const templates =
    kept.length === 0 && legacy
      ? [{ ...migrated, content: legacy, builtin: false, managedCode: null, managedRevision: null, userModified: false }]
      : kept;
  const defaultId = kept.length === 0 && legacy ? migrated.id : defaultIdOf(templates, wantedDefault);
  const defaultContent = templates.find((entry) => entry.id === defaultId)?.content ?? "";
  return { templates, defaultId, defaultContent };
}

function distinctById<T extends { id: string }>(entries: T[], limit: number): T[] {
  const kept: T[] = [];
  for (const entry of entries) {
    if (kept.length === limit) break;
    if (entry.id && !kept.some((earlier) => earlier.id === entry.id)) kept.push(entry);
  }
  return kept;
}

function normalizePromptOptimization(settings: AppSettings, input: AppSettings) {
  const kept = distinctById(
    listOf(input.promptOptimizationTemplates)
      .filter(isRecord)
      .map(textTemplate)
      .filter((t) => t.name && t.content)
      .map((t) => ({
        ...t,
        managedCode: t.managedCode ? t.managedCode : null,
        managedRevision: t.managedRevision ? t.managedRevision : null,
      })),
    MAX_OPTIMIZATION_TEMPLATES,
  );
  const list = withLegacyText(kept, input.defaultPromptOptimizationTemplateId, input.promptOptimizationTemplate, {
    id: "migrated-prompt-template",
    name: "原自定义模板",
  });
  settings.promptOptimizationTemplates = list.templates;
  settings.defaultPromptOptimizationTemplateId = list.defaultId;
  settings.promptOptimizationTemplate = list.defaultContent;
}

function normalizeImagePromptOptimization(settings: AppSettings, input: AppSettings) {
  let templates = distinctById(
    listOf(input.imagePromptOptimizationTemplates).filter(isRecord).map(textTemplate),
    MAX_OPTIMIZATION_TEMPLATES,
  );
  if (templates.length === 0) templates = [builtinImagePromptTemplate()];
  settings.imagePromptOptimizationTemplates = templates;
  settings.defaultImagePromptOptimizationTemplateId = defaultIdOf(
    templates,
    input.defaultImagePromptOptimizationTemplateId,
  );
}

function normalizePresets(settings: AppSettings, input: AppSettings) {
  const presets: ImagePromptPreset[] = listOf(input.imagePromptPresets)
    .filter(isRecord)
    .map((entry) => ({
      inputMode: optionalText(entry.inputMode),
      id: textOf(entry.id),
      name: trimmedTextOf(entry.name),
      prompt: trimmedTextOf(entry.prompt),
      targetNode: entry.targetNode === "imageEdit" ? "imageEdit" : "imageInput",
      managedCode: optionalText(entry.managedCode),
      managedRevision: optionalNumber(entry.managedRevision),
      userModified: entry.userModified === true,
    }))
    .filter((preset) => trimmedTextOf(preset.id) && preset.name && preset.prompt);
  const hasExpansion = presets.some(
    (preset) => preset.id === IMAGE_EXPANSION_PRESET_ID || preset.managedCode === IMAGE_EXPANSION_MANAGED_CODE,
  );
  settings.imagePromptPresets = hasExpansion ? presets : [builtinImageExpansionPreset(), ...presets];
}

function normalizeStoryboards(settings: AppSettings, input: AppSettings) {
  const kept: StoryboardPromptTemplate[] = listOf(input.storyboardPromptTemplates)
    .filter(isRecord)
    .map((entry) => ({ ...textTemplate(entry), id: textOf(entry.id) }))
    .filter((t) => trimmedTextOf(t.id) && t.name && t.content);
  const list = withLegacyText(kept, input.defaultStoryboardPromptTemplateId, input.storyboardPrompt, {
    id: "migrated-storyboard-template",
    name: "原自定义分镜模板",
  });
  settings.storyboardPromptTemplates = list.templates;
  settings.defaultStoryboardPromptTemplateId = list.defaultId;
  settings.storyboardPrompt = list.defaultContent;
  settings.storyboardPromptInitialized = true;
}

export function normalizeTemplateSettings(input: AppSettings): AppSettings {
  const settings: AppSettings = { ...input };
  normalizePromptOptimization(settings, input);
  normalizeImagePromptOptimization(settings, input);
  normalizePresets(settings, input);
  normalizeStoryboards(settings, input);
  return settings;
}
