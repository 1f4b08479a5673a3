// What the prompt template view shows: the categories, the filter of the grid and the create form's checks.

import type { PromptTemplate } from "../../bridge/workRecords";
import { trimText } from "../../lib/text";

export const ALL_CATEGORIES = "全部";
export const TEMPLATE_CATEGORIES: readonly string[] = ["商业广告", "人物", "风景", "风格化", "转场"];
export const DEFAULT_TEMPLATE_CATEGORY = TEMPLATE_CATEGORIES[0];

export interface TemplateFilter {
  category: string;
  search: string;
  favoritesOnly: boolean;
}

export const NO_FILTER: TemplateFilter = { category: ALL_CATEGORIES, search: "", favoritesOnly: false };

export function shownTemplates(templates: readonly PromptTemplate[], filter: TemplateFilter): PromptTemplate[] {
  const needle = trimText(filter.search).toLowerCase();
  return templates.filter(
    (template) =>
      (filter.category === ALL_CATEGORIES || template.category === filter.category) &&
      (!filter.favoritesOnly || template.favorite) &&
      (!needle || template.name.toLowerCase().includes(needle) || template.prompt.toLowerCase().includes(needle)),
  );
}

export interface TemplateForm {
  name: string;
  category: string;
  description: string;
  prompt: string;
}

export const EMPTY_FORM: TemplateForm = { name: "", category: DEFAULT_TEMPLATE_CATEGORY, description: "", prompt: "" };

// The template a complete form saves, as typed; undefined when the name or the prompt is blank.
export function templateFromForm(form: TemplateForm, id: string): PromptTemplate | undefined {
  if (!trimText(form.name) || !trimText(form.prompt)) return undefined;
  return { id, ...form, builtin: false, favorite: false };
}
