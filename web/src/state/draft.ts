// The video draft the user composes, kept across reloads in the web view's storage.

import type { GenerationDraft, GenerationParameters } from "../bridge/workRecords";
import { isRecord } from "../lib/text";
import { localStore, readStoredText, removeStored, sessionStore, writeStoredJson, writeStoredText } from "./webStorage";

export const DRAFT_KEY = "vl-draft";
export const DEFAULT_RATIO_MARKER_KEY = "vl-default-ratio-v2";
const DEFAULT_RATIO = "9:16";
const OLD_DEFAULT_RATIO = "16:9";

export function defaultDraftParameters(): GenerationParameters {
  return {
    mode: "t2v",
    model: null,
    modelRecordId: null,
    tier: "fast",
    region: "domestic",
    seconds: "5",
    resolution: "720p",
    ratio: DEFAULT_RATIO,
    generateAudio: true,
    seed: -1,
    returnLastFrame: true,
    wanFileUrl: null,
    wanLinkUrl: null,
  };
}

export function defaultDraft(): GenerationDraft {
  return { title: "", prompt: "", references: [], parameters: defaultDraftParameters() };
}

// A received or stored draft laid over the default one: missing references become empty, parameters are laid
// over the default parameters.
export function overDefaultDraft(value: unknown): GenerationDraft {
  const base = defaultDraft();
  if (!isRecord(value)) return base;
  const parameters = isRecord(value.parameters) ? value.parameters : {};
  return {
    ...base,
    ...value,
    references: Array.isArray(value.references) ? value.references : [],
    parameters: { ...base.parameters, ...parameters },
  } as GenerationDraft;
}

// The draft to start with: a copy handed over in session storage wins (and is used up), else the stored one.
// Drafts from before the default ratio became portrait are brought to it once.
export function loadInitialDraft(local = localStore(), session = sessionStore()): GenerationDraft {
  const handedOver = readStoredText(session, DRAFT_KEY);
  if (handedOver !== null) removeStored(session, DRAFT_KEY);
  const text = handedOver ?? readStoredText(local, DRAFT_KEY);
  let draft = defaultDraft();
  if (text !== null) {
    try {
      draft = overDefaultDraft(JSON.parse(text));
    } catch {
      draft = defaultDraft();
    }
  }
  if (readStoredText(local, DEFAULT_RATIO_MARKER_KEY) !== DEFAULT_RATIO && draft.parameters.ratio === OLD_DEFAULT_RATIO) {
    draft = { ...draft, parameters: { ...draft.parameters, ratio: DEFAULT_RATIO } };
  }
  writeStoredText(local, DEFAULT_RATIO_MARKER_KEY, DEFAULT_RATIO);
  return draft;
}

export function storeDraft(draft: GenerationDraft, local = localStore()): void {
  writeStoredJson(local, DRAFT_KEY, draft);
}
