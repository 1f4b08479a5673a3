// Page changes and the draft.

import type { GenerationDraft } from "../../bridge/workRecords";
import { overDefaultDraft } from "../draft";
import type { AppRuntime } from "../runtime";
import { withResolvedVideoModel } from "../videoModel";

export const BEFORE_NAVIGATION_EVENT = "velmora:before-navigation";

export interface BeforeNavigationDetail {
  from: string;
  to: string | null;
  reason: "page" | "logout";
}

// Raises the cancelable "before navigation" event; true when no listener cancelled it.
export function navigationAllowed(target: Window, detail: BeforeNavigationDetail): boolean {
  return target.dispatchEvent(new CustomEvent(BEFORE_NAVIGATION_EVENT, { detail, cancelable: true }));
}

export function navigationActions(rt: AppRuntime) {
  return {
    // Views with unsaved or running work may keep the user on their page.
    setPage: (id: string): boolean => {
      const from = rt.state().page;
      if (id === from) return true;
      if (!navigationAllowed(rt.env.window, { from, to: id, reason: "page" })) return false;
      rt.store.set({ page: id });
      return true;
    },

    setDraft: (next: GenerationDraft | ((draft: GenerationDraft) => GenerationDraft)): void => {
      rt.store.set((s) => ({ draft: typeof next === "function" ? next(s.draft) : next }));
    },

    loadDraft: (draft: GenerationDraft): void => {
      rt.store.set((s) => ({ draft: withResolvedVideoModel(overDefaultDraft(draft), s.settings) }));
    },
  };
}
