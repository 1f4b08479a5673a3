// The model pane's state (page memory only): the selected category and library service, the list filters, the
// manual form and the discovery with its result. A discovery answer is used only while it still belongs to the
// user, category and service it was started for.

import { discoverServiceModels } from "../../../bridge/commands/services";
import { SESSION_EXPIRED_MESSAGE } from "../../../bridge/pageCommands";
import type { ApiServiceProfile, AppSettings, ServiceCategory } from "../../../bridge/settingsRecords";
import { errorText } from "../../../lib/errorText";
import { activeServiceId } from "../../../state/settings/lookup";
import { Store } from "../../../state/store";
import type { SettingsPageDeps } from "../draft/draftSaves";
import { libraryService, type CapabilityKind } from "./modelLibraryEdits";

export interface DiscoveryTarget {
  category: ServiceCategory;
  serviceId: string;
}

export interface ModelPaneState {
  category: ServiceCategory;
  chosenService: Partial<Record<ServiceCategory, string>>;
  providerFilter: string; // "all" or a service id
  search: string;
  manualOpen: boolean;
  manualModelId: string;
  manualProtocol: string | null;
  manualCapability: CapabilityKind;
  allocationSearch: string;
  expandedFeature: string | null;
  discovering: boolean;
  resultIds: string[];
  discoveryError: string;
  resultTarget: DiscoveryTarget | null;
  // The target of the last request, with the user it was made for.
  requestTarget: (DiscoveryTarget & { userId: string }) | null;
  generation: number;
  resultDialogOpen: boolean;
}

export const ALL_PROVIDERS = "all";

export type ModelPaneStore = Store<ModelPaneState>;

export function createModelPaneStore(): ModelPaneStore {
  return new Store<ModelPaneState>({
    category: "video",
    chosenService: {},
    providerFilter: ALL_PROVIDERS,
    search: "",
    manualOpen: false,
    manualModelId: "",
    manualProtocol: null,
    manualCapability: "general",
    allocationSearch: "",
    expandedFeature: null,
    discovering: false,
    resultIds: [],
    discoveryError: "",
    resultTarget: null,
    requestTarget: null,
    generation: 0,
    resultDialogOpen: false,
  });
}

export function paneLibraryService(state: ModelPaneState, settings: AppSettings): ApiServiceProfile | undefined {
  return libraryService(settings, state.category, state.chosenService[state.category]);
}

const CLEARED_DISCOVERY = {
  discovering: false,
  resultIds: [],
  discoveryError: "",
  resultTarget: null,
  requestTarget: null,
  resultDialogOpen: false,
} satisfies Partial<ModelPaneState>;

// A discovery (running or answered) for another user, category or library service is dropped.
export function dropStaleDiscovery(store: ModelPaneStore, settings: AppSettings, userId: string): void {
  const state = store.get();
  const target = state.requestTarget;
  if (!target) return;
  const serviceId = paneLibraryService(state, settings)?.id;
  if (target.userId === userId && target.category === state.category && target.serviceId === serviceId) return;
  store.set({ ...CLEARED_DISCOVERY, generation: state.generation + 1 });
}

// A category change makes that category's active profile the chosen one and resets the filter.
export function selectCategory(store: ModelPaneStore, settings: AppSettings, category: ServiceCategory): void {
  store.set((s) => ({
    category,
    chosenService: { ...s.chosenService, [category]: activeServiceId(settings, category) },
    providerFilter: ALL_PROVIDERS,
    manualProtocol: null,
  }));
}

// The provider filter; a profile chosen there also becomes the library service.
export function chooseProviderFilter(store: ModelPaneStore, value: string): void {
  store.set((s) => ({
    providerFilter: value,
    chosenService: value === ALL_PROVIDERS ? s.chosenService : { ...s.chosenService, [s.category]: value },
  }));
}

// A non-empty result of the shown category and library service opens the result dialog by itself.
function resultChanges(state: ModelPaneState, settings: AppSettings, target: DiscoveryTarget, ids: string[]) {
  const shown = target.category === state.category && paneLibraryService(state, settings)?.id === target.serviceId;
  return { resultIds: ids, resultTarget: target, discoveryError: "", resultDialogOpen: shown && ids.length > 0 };
}

// A discovery from the provider dialog hands its result to the pane, which switches to it.
export function showDiscoveryResult(
  store: ModelPaneStore,
  settings: AppSettings,
  target: DiscoveryTarget,
  ids: string[],
  userId: string,
): void {
  selectCategory(store, settings, target.category);
  store.set((s) => ({
    chosenService: { ...s.chosenService, [target.category]: target.serviceId },
    discovering: false,
    requestTarget: { ...target, userId },
    generation: s.generation + 1,
  }));
  store.set((s) => resultChanges(s, settings, target, ids));
}

// A model added by hand closes the form; a failed discovery's error no longer stands over the list it was
// about, since the user has filled the library another way.
export function manualModelAdded(store: ModelPaneStore): void {
  store.set({ manualModelId: "", manualOpen: false, discoveryError: "" });
}

export interface PaneDiscoveryDeps extends Pick<SettingsPageDeps, "userId" | "notify"> {
  settings(): AppSettings;
}

// "开始识别" in the model pane.
export async function startPaneDiscovery(
  store: ModelPaneStore,
  deps: PaneDiscoveryDeps,
  profile: ApiServiceProfile,
): Promise<void> {
  if (!profile.keyConfigured || store.get().discovering) return;
  const userId = deps.userId();
  if (!userId) {
    deps.notify("error", "模型识别失败", SESSION_EXPIRED_MESSAGE);
    return;
  }
  const category = store.get().category;
  const generation = store.get().generation + 1;
  store.set({ ...CLEARED_DISCOVERY, generation, discovering: true, requestTarget: { category, serviceId: profile.id, userId } });
  const current = () => store.get().generation === generation;
  try {
    const ids = await discoverServiceModels(userId, profile);
    if (!current() || deps.userId() !== userId) return;
    store.set((s) => resultChanges(s, deps.settings(), { category, serviceId: profile.id }, ids));
    deps.notify("success", "模型识别完成", `从“${profile.name}”识别到 ${ids.length} 个模型。`);
  } catch (error) {
    if (!current() || deps.userId() !== userId) return;
    const text = errorText(error);
    store.set({ discoveryError: text });
    deps.notify("error", "模型识别失败", text);
  } finally {
    if (current()) store.set({ discovering: false });
  }
}
