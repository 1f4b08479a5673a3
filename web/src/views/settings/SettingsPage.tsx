// "设置中心": the settings record edited as a draft, in four tabs, saved through the page state container.

import { LoaderCircle, Save } from "lucide-react";
import { useCallback, useEffect, useRef, useState, useSyncExternalStore } from "react";
import { useLatest } from "../../ui/useLatest";
import type { AppSettings } from "../../bridge/settingsRecords";
import { useApp } from "../../state/AppProvider";
import { signedInUserId } from "../../state/appState";
import { applyAppearance } from "../../state/appearance";
import { localStore, sessionStore } from "../../state/webStorage";
import { AppearanceTab, APPEARANCE_SECTIONS } from "./appearance/AppearanceTab";
import { saveWholeDraft, type SettingsPageDeps } from "./draft/draftSaves";
import { createSettingsPageStore, pageBusy, receiveSettings, resetDraft, workRunning } from "./draft/pageState";
import { GeneralTab, GENERAL_SECTIONS } from "./general/GeneralTab";
import { IntegrationTab } from "./integration/IntegrationTab";
import { PendingKeyCleanup, retryPendingCleanup } from "./integration/pendingCleanup";
import { keySummary } from "./integration/providers";
import { settingsTabs, takeOpeningTarget, type SettingsTabId } from "./settingsTabs";
import { TemplateLibraryTab } from "./templateLibrary/TemplateLibraryTab";
import { FIRST_TEMPLATE_CATEGORY } from "./templateLibrary/templateCategories";
import { useSettingsGuards, WORK_RUNNING_TITLE } from "./useSettingsGuards";
import { CleanupAlert } from "./CleanupAlert";
import "../../ui/controls.css";
import "./settings.css";

const FIRST_SECTION: Partial<Record<SettingsTabId, string>> = {
  general: GENERAL_SECTIONS.upload,
  appearance: APPEARANCE_SECTIONS.customize,
};

export function SettingsPage() {
  const app = useApp();
  const latest = useLatest(app);
  const userId = signedInUserId(app);

  const [store] = useState(() => createSettingsPageStore(app.settings));
  const state = useSyncExternalStore(store.subscribe, store.get);
  const [cleanup] = useState(() => new PendingKeyCleanup(localStore(), userId));
  const cleanupState = useSyncExternalStore(cleanup.store.subscribe, cleanup.store.get);

  // The container's answers are read after every wait through `latest`, so a flow sees the current user.
  const [deps] = useState<SettingsPageDeps>(() => ({
    userId: () => signedInUserId(latest.current),
    saveSettings: (settings, options) => latest.current.saveSettings(settings, options),
    saveServiceApiKey: (id, value, options) => latest.current.saveServiceApiKey(id, value, options),
    clearServiceApiKey: (id, options) => latest.current.clearServiceApiKey(id, options),
    notify: (tone, title, message) => latest.current.notify(tone, title, message),
    storage: localStore(),
    now: () => new Date(),
    randomId: () => crypto.randomUUID(),
  }));

  const shownUser = useRef(userId);
  useEffect(() => {
    if (shownUser.current === userId) {
      receiveSettings(store, app.settings);
    } else {
      shownUser.current = userId;
      resetDraft(store, app.settings);
    }
  }, [store, app.settings, userId]);
  useEffect(() => cleanup.followUser(userId), [cleanup, userId]);

  const [opening] = useState(() => takeOpeningTarget(sessionStore(), app.settings));
  const [tab, setTab] = useState<SettingsTabId>(opening.tab);
  const [templateCategory, setTemplateCategory] = useState(opening.templateCategory ?? FIRST_TEMPLATE_CATEGORY);
  const [sections, setSections] = useState<Record<string, string>>({
    general: GENERAL_SECTIONS.upload,
    appearance: APPEARANCE_SECTIONS.customize,
  });

  const tabs = settingsTabs(state.saved);
  const shownTab: SettingsTabId = tabs.some((entry) => entry.id === tab) ? tab : "general";
  const busy = pageBusy(state);
  const running = workRunning(state);

  const chooseTab = (id: SettingsTabId) => {
    const current = store.get();
    if (workRunning(current)) {
      deps.notify("info", WORK_RUNNING_TITLE, "请等待当前保存、测试、识别或密钥清理完成后再切换。");
      return;
    }
    if (current.editorUnsaved) {
      deps.notify("info", "服务配置尚未保存", "请先在当前服务编辑器中保存更改，或点击“取消”明确放弃草稿。");
      return;
    }
    setTab(id);
    const first = FIRST_SECTION[id];
    if (first) setSections((open) => ({ ...open, [id]: first }));
  };

  const openTemplateEditor = useCallback((category: string) => {
    setTab("templates");
    setTemplateCategory(category);
  }, []);
  useSettingsGuards(store, deps.notify, openTemplateEditor);

  // The draft's look shows at once; leaving the page puts the saved look back.
  const { theme, fontScale, menuScale, accentColor } = state.draft;
  useEffect(() => applyAppearance({ theme, fontScale, menuScale, accentColor }), [theme, fontScale, menuScale, accentColor]);
  useEffect(() => () => applyAppearance(latest.current.settings)(), [latest]);

  const change = (changes: Partial<AppSettings>) => store.set((s) => ({ draft: { ...s.draft, ...changes } }));
  const retryCleanup = async () => {
    store.set({ cleanupRunning: true });
    try {
      await retryPendingCleanup(cleanup, latest.current.settings, deps);
    } finally {
      store.set({ cleanupRunning: false });
    }
  };

  const tabProps = (id: "general" | "appearance") => ({
    draft: state.draft,
    disabled: busy,
    change,
    openSection: sections[id],
    onOpenSection: (section: string) => setSections((open) => ({ ...open, [id]: section })),
  });

  return (
    <section className="vl-settings">
      <aside className="vl-settings__side">
        <h1>设置中心</h1>
        <nav className="vl-settings__tabs" aria-label="设置分类">
          {tabs.map((entry) => (
            <button
              key={entry.id}
              type="button"
              className={"vl-side-tab" + (entry.id === shownTab ? " vl-side-tab--active" : "")}
              aria-current={entry.id === shownTab ? "page" : undefined}
              disabled={running}
              onClick={() => chooseTab(entry.id)}
            >
              <strong>{entry.label}</strong>
              <small>{entry.help}</small>
            </button>
          ))}
        </nav>
        <p className="vl-settings__keys">{keySummary(state.draft)}</p>
        {shownTab === "integration" ? null : (
          <button type="button" className="vl-button vl-button--primary" disabled={busy} onClick={() => void saveWholeDraft(store, deps)}>
            {state.saving ? <LoaderCircle size={15} className="vl-spin" aria-hidden="true" /> : <Save size={15} aria-hidden="true" />}
            {state.saving ? "保存中" : "保存设置"}
          </button>
        )}
      </aside>
      <div className="vl-settings__main">
        {cleanupState.ids.length > 0 ? (
          <CleanupAlert
            count={cleanupState.ids.length}
            lastError={cleanupState.lastError}
            running={state.cleanupRunning}
            disabled={busy}
            onRetry={() => void retryCleanup()}
          />
        ) : null}
        {shownTab === "integration" ? (
          <IntegrationTab store={store} deps={deps} cleanup={cleanup} userId={userId} draft={state.draft} busy={busy} saving={state.saving} />
        ) : shownTab === "templates" ? (
          <TemplateLibraryTab
            store={store}
            deps={deps}
            userId={userId}
            draft={state.draft}
            saved={state.saved}
            disabled={busy}
            category={templateCategory}
            onCategory={setTemplateCategory}
            notify={deps.notify}
          />
        ) : shownTab === "general" ? (
          <GeneralTab {...tabProps("general")} />
        ) : (
          <AppearanceTab {...tabProps("appearance")} />
        )}
      </div>
    </section>
  );
}
