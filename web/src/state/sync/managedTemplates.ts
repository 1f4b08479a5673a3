// The platform's managed templates laid into the settings' three template lists, and the user's edits of them
// that must go back to the platform as overrides.

import type {
  AppSettings,
  ImagePromptPreset,
  PromptOptimizationTemplate,
} from "../../bridge/settingsRecords";
import type { ManagedTemplate } from "../../platform/content";
import { trimText } from "../../lib/text";

const MANAGED_ID_PREFIX = "managed-";

function managedTemplate(entry: ManagedTemplate): PromptOptimizationTemplate {
  return {
    id: MANAGED_ID_PREFIX + entry.code,
    name: entry.name,
    content: entry.content,
    builtin: true,
    managedCode: entry.code,
    managedRevision: entry.revision,
    userModified: entry.userModified,
  };
}

function ofKind(list: readonly ManagedTemplate[], kind: string): ManagedTemplate[] {
  return list.filter((entry) => entry.kind === kind);
}

// The kept default id (or the first entry's) and its content.
function defaultOf(templates: readonly PromptOptimizationTemplate[], wanted: string): { id: string; content: string } {
  const chosen = templates.find((template) => template.id === wanted) ?? templates[0];
  return { id: chosen?.id ?? "", content: chosen?.content ?? "" };
}

export function mergeManagedTemplates(settings: AppSettings, platformList: readonly ManagedTemplate[]): AppSettings {
  const optimization = [
    ...settings.promptOptimizationTemplates.filter((template) => !template.managedCode),
    ...ofKind(platformList, "prompt_optimization").map(managedTemplate),
  ];
  const optimizationDefault = defaultOf(optimization, settings.defaultPromptOptimizationTemplateId);

  const presets: ImagePromptPreset[] = [
    ...settings.imagePromptPresets.filter((preset) => !preset.managedCode),
    ...ofKind(platformList, "image_processing").map((entry) => {
      const earlier = settings.imagePromptPresets.find((preset) => preset.managedCode === entry.code);
      return {
        inputMode: null,
        id: MANAGED_ID_PREFIX + entry.code,
        name: entry.name,
        prompt: entry.content,
        targetNode: earlier?.targetNode === "imageEdit" ? "imageEdit" : "imageInput",
        managedCode: entry.code,
        managedRevision: entry.revision,
        userModified: entry.userModified,
      };
    }),
  ];

  const storyboards = [
    ...settings.storyboardPromptTemplates.filter((template) => !template.managedCode),
    ...ofKind(platformList, "storyboard").map(managedTemplate),
  ];
  const storyboardDefault = defaultOf(storyboards, settings.defaultStoryboardPromptTemplateId);

  return {
    ...settings,
    promptOptimizationTemplates: optimization,
    defaultPromptOptimizationTemplateId: optimizationDefault.id,
    promptOptimizationTemplate: optimizationDefault.content,
    imagePromptPresets: presets,
    storyboardPromptTemplates: storyboards,
    defaultStoryboardPromptTemplateId: storyboardDefault.id,
    storyboardPrompt: storyboardDefault.content,
  };
}

export interface TemplateOverride {
  code: string;
  name: string;
  content: string;
}

interface ManagedEntry {
  managedCode: string | null;
  name: string;
  content: string;
}

function managedEntries(settings: AppSettings): ManagedEntry[][] {
  return [
    settings.promptOptimizationTemplates,
    settings.imagePromptPresets.map((preset) => ({ ...preset, content: preset.prompt })),
    settings.storyboardPromptTemplates,
  ];
}

// The managed templates whose name or content the user changed against their copy in the current settings,
// trimmed.
export function changedManagedTemplates(next: AppSettings, current: AppSettings): TemplateOverride[] {
  const currentLists = managedEntries(current);
  return managedEntries(next).flatMap((list, index) =>
    list.flatMap((entry) => {
      if (!entry.managedCode) return [];
      const before = currentLists[index].find((candidate) => candidate.managedCode === entry.managedCode);
      if (!before || (before.name === entry.name && before.content === entry.content)) return [];
      return [{ code: entry.managedCode, name: trimText(entry.name), content: trimText(entry.content) }];
    }),
  );
}
