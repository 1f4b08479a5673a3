// While the settings page holds unsaved or running work it keeps the user on the page: page changes and sign-out
// are cancelled with a notice, the window asks before closing, and other screens cannot switch it to the
// template editor.

import { useEffect } from "react";
import { BEFORE_NAVIGATION_EVENT } from "../../state/actions/navigation";
import type { Tone } from "../../state/notices/noticeLists";
import { removeStored, sessionStore } from "../../state/webStorage";
import { draftUnsaved, workRunning, type SettingsPageStore } from "./draft/pageState";
import { TEMPLATE_TARGET_KEY } from "./settingsTabs";
import { isTemplateCategory } from "./templateLibrary/templateCategories";

export const OPEN_TEMPLATE_EDITOR_EVENT = "velmora:open-template-editor";

export const WORK_RUNNING_TITLE = "设置正在处理";

export function useSettingsGuards(
  store: SettingsPageStore,
  notify: (tone: Tone, title: string, message: string) => void,
  openTemplateEditor: (category: string) => void,
): void {
  useEffect(() => {
    const onBeforeNavigation = (event: Event) => {
      const state = store.get();
      if (workRunning(state)) {
        event.preventDefault();
        notify("info", WORK_RUNNING_TITLE, "请等待当前保存、测试、识别或密钥清理完成后再离开设置。");
      } else if (draftUnsaved(state) || state.editorUnsaved) {
        event.preventDefault();
        notify("info", "设置尚未保存", "请先保存设置，或取消服务编辑器中的草稿后再离开。");
      }
    };
    const onOpenTemplateEditor = (event: Event) => {
      const section = (event as CustomEvent<{ section?: unknown }>).detail?.section;
      if (!isTemplateCategory(section)) return;
      const state = store.get();
      if (workRunning(state) || state.editorUnsaved) {
        event.preventDefault();
        return;
      }
      removeStored(sessionStore(), TEMPLATE_TARGET_KEY);
      openTemplateEditor(section);
    };
    const onBeforeUnload = (event: BeforeUnloadEvent) => {
      const state = store.get();
      if (!workRunning(state) && !draftUnsaved(state) && !state.editorUnsaved) return;
      event.preventDefault();
      event.returnValue = "";
    };
    window.addEventListener(BEFORE_NAVIGATION_EVENT, onBeforeNavigation);
    window.addEventListener(OPEN_TEMPLATE_EDITOR_EVENT, onOpenTemplateEditor);
    window.addEventListener("beforeunload", onBeforeUnload);
    return () => {
      window.removeEventListener(BEFORE_NAVIGATION_EVENT, onBeforeNavigation);
      window.removeEventListener(OPEN_TEMPLATE_EDITOR_EVENT, onOpenTemplateEditor);
      window.removeEventListener("beforeunload", onBeforeUnload);
    };
  }, [store, notify, openTemplateEditor]);
}
