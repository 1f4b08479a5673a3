// "API 整合": the user's providers with their keys, the model library and the feature pools. It edits the
// settings page's draft; provider changes are saved at once with their keys.

import { useCallback, useEffect, useMemo, useState, useSyncExternalStore } from "react";
import type { ApiServiceProfile, AppSettings, ServiceKind } from "../../../bridge/settingsRecords";
import { isCustomMode } from "../../../state/settings/pools";
import { saveWholeDraft, type SettingsPageDeps } from "../draft/draftSaves";
import type { SettingsPageStore } from "../draft/pageState";
import { AllocationPane, ManagedModelPanes } from "./AllocationPane";
import { ChannelPickerDialog } from "./ChannelPickerDialog";
import { DiscoveryResultDialog } from "./DiscoveryResultDialog";
import { CATEGORY_LABELS, customCategoryProfiles, withDiscoveredRecords } from "./modelLibraryEdits";
import {
  createModelPaneStore,
  chooseProviderFilter,
  dropStaleDiscovery,
  paneLibraryService,
  showDiscoveryResult,
  startPaneDiscovery,
} from "./modelPaneState";
import { ModelPane } from "./ModelPane";
import { discoverProviderModels, providerRemovals, testProviderConnection } from "./providerActions";
import { ProviderDialog, type ProviderDialogTarget } from "./ProviderDialog";
import type { ProviderDialogHandlers } from "./providerDialogFlow";
import { ProviderPane } from "./ProviderPane";
import { saveProviderServices, type ProviderServicesChange } from "./providerSave";
import { newKeyOf, newProfile, withTestOutcome, type TestOutcomes } from "./providers";
import type { PendingKeyCleanup } from "./pendingCleanup";
import { isManagedServiceId } from "../../../state/settings/features";

export interface IntegrationTabProps {
  store: SettingsPageStore;
  deps: SettingsPageDeps;
  cleanup: PendingKeyCleanup;
  userId: string;
  draft: AppSettings;
  busy: boolean;
  saving: boolean;
}

export function IntegrationTab({ store, deps, cleanup, userId, draft, busy, saving }: IntegrationTabProps) {
  const [pane] = useState(createModelPaneStore);
  const paneState = useSyncExternalStore(pane.subscribe, pane.get);
  const [dialog, setDialog] = useState<ProviderDialogTarget | null>(null);
  const [picking, setPicking] = useState(false);
  const [outcomes, setOutcomes] = useState<TestOutcomes>(() => new Map());
  const update = useCallback((change: (d: AppSettings) => AppSettings) => store.set((s) => ({ draft: change(s.draft) })), [store]);

  // A discovery for another user, category or library service is dropped; one that runs keeps the page busy.
  useEffect(() => dropStaleDiscovery(pane, draft, userId), [pane, draft, userId, paneState.category, paneState.chosenService]);
  useEffect(() => store.set({ paneDiscovering: paneState.discovering }), [store, paneState.discovering]);
  useEffect(() => () => store.set({ paneDiscovering: false }), [store]);

  const handlers = useMemo(() => {
    const live = { ...deps, draft: () => store.get().draft };
    const save = async (change: ProviderServicesChange) => {
      const saved = await saveProviderServices(store, deps, cleanup, change);
      // A saved profile may carry a new key or address: its earlier test no longer speaks for it.
      if (saved) setOutcomes((was) => withTestOutcome(was, change.activeId, undefined));
      return saved;
    };
    const result: ProviderDialogHandlers & { removeProvider(of: ApiServiceProfile): Promise<boolean> } = {
      draft: () => store.get().draft,
      saveProviderServices: save,
      testProviderConnection: async (kind: ServiceKind, profile: ApiServiceProfile) => {
        const result = await testProviderConnection(live, kind, profile);
        setOutcomes((was) => withTestOutcome(was, profile.id, result.success ? "passed" : "failed"));
        return result;
      },
      discoverProviderModels: (kind: ServiceKind, profile: ApiServiceProfile) =>
        discoverProviderModels(live, kind, profile, (target, ids, user) => showDiscoveryResult(pane, store.get().draft, target, ids, user)),
      removeProvider: async (of: ApiServiceProfile) => {
        for (const removal of providerRemovals(store.get().draft, of)) {
          if (!(await save({ ...removal, keys: {} }))) return false;
        }
        return true;
      },
    };
    return result;
  }, [deps, store, cleanup, pane]);

  const onDialogActivity = useCallback(
    (dialogBusy: boolean, editorUnsaved: boolean) => store.set({ dialogBusy, editorUnsaved }),
    [store],
  );

  const service = paneLibraryService(paneState, draft);
  const custom = isCustomMode(draft);

  return (
    <div className="vl-integration">
      <ProviderPane
        draft={draft}
        outcomes={outcomes}
        busy={busy}
        saving={saving}
        onSaveAll={() => void saveWholeDraft(store, deps, "integration-tab")}
        onAdd={() => setDialog({ kind: "video", profile: newProfile("video", crypto.randomUUID()), mode: "edit" })}
        onAddKey={(group) => setDialog({ ...newKeyOf(group, crypto.randomUUID()), mode: "edit" })}
        onOpen={(entry, mode) => setDialog({ ...entry, mode })}
      />
      {custom ? (
        <>
          <ModelPane pane={pane} draft={draft} disabled={busy} update={update} notify={deps.notify} onPickChannel={() => setPicking(true)} />
          <AllocationPane pane={pane} draft={draft} disabled={busy} update={update} />
        </>
      ) : (
        <ManagedModelPanes />
      )}
      {dialog ? (
        <ProviderDialog
          key={dialog.profile.id}
          {...dialog}
          draft={draft}
          handlers={handlers}
          onActivity={onDialogActivity}
          onClose={() => setDialog(null)}
        />
      ) : null}
      {picking ? (
        <ChannelPickerDialog
          category={paneState.category}
          profiles={customCategoryProfiles(draft, paneState.category)}
          libraryServiceId={service?.id}
          onClose={() => setPicking(false)}
          onStart={(profile) => {
            setPicking(false);
            chooseProviderFilter(pane, profile.id);
            void startPaneDiscovery(pane, { ...deps, settings: () => store.get().draft }, profile);
          }}
        />
      ) : null}
      {paneState.resultDialogOpen && service && paneState.resultTarget ? (
        <DiscoveryResultDialog
          key={paneState.generation}
          category={paneState.category}
          service={service}
          ids={paneState.resultIds}
          draft={draft}
          onClose={() => pane.set({ resultDialogOpen: false })}
          onAdd={(selected, protocolOf) => {
            const target = pane.get().resultTarget;
            const current = store.get().draft;
            const chosen = paneLibraryService(pane.get(), current);
            pane.set({ resultDialogOpen: false });
            if (!target || !chosen || target.category !== pane.get().category || target.serviceId !== chosen.id) return;
            if (isManagedServiceId(chosen.id)) return;
            const { settings, added } = withDiscoveredRecords(current, target.category, chosen, selected, protocolOf);
            if (added === 0) {
              deps.notify("info", "模型已在库中", "本次识别到的模型都已归入当前模型库。");
              return;
            }
            update(() => settings);
            deps.notify("success", "模型已归类", `已向${CATEGORY_LABELS[target.category]}模型库添加 ${added} 个模型。`);
          }}
        />
      ) : null}
    </div>
  );
}
