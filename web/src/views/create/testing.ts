// Small builders for create page tests.
import type { GenerationDraft, MediaReference } from "../../bridge/workRecords";
import { defaultDraft } from "../../state/draft";

export function mediaReference(id: string, kind = "image", fields: Partial<MediaReference> = {}): MediaReference {
  const extension = kind === "image" ? "png" : kind === "video" ? "mp4" : "mp3";
  return { id, name: `${id}.${extension}`, path: `/media/${id}.${extension}`, kind, size: 1000, alias: null, role: null, editHistory: [], previewRequired: false, ...fields };
}

export function draftWith(fields: Partial<GenerationDraft> = {}, parameters: Partial<GenerationDraft["parameters"]> = {}): GenerationDraft {
  const base = defaultDraft();
  return { ...base, ...fields, parameters: { ...base.parameters, ...parameters } };
}
