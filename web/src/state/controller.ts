// The page state container without React: the start-up, the account switch, every periodic loop and the
// reactions to state changes. `AppProvider` renders it; tests drive it directly.

import { refreshVideoTaskCosts } from "../bridge/commands/images";
import { queryVideoTask, syncOfflineVideoResults, updateTask } from "../bridge/commands/video";
import { setDialogWorksFolder } from "../bridge/shell";
import type { VideoTask } from "../bridge/workRecords";
import { accountActions } from "./actions/account";
import { backgroundJobActions } from "./actions/backgroundJobs";
import { libraryActions } from "./actions/library";
import { navigationActions } from "./actions/navigation";
import { noticeActions } from "./actions/notices";
import { settingsActions } from "./actions/settings";
import { loadStoredBundle } from "./actions/storedBundle";
import { submissionActions } from "./actions/submission";
import { applyAppearance } from "./appearance";
import { connectionOf, signedInUserId, type AppState } from "./appState";
import { storeDraft } from "./draft";
import { browserEnvironment, type AppEnvironment } from "./environment";
import { errorText } from "../lib/errorText";
import { CostRefreshLoop, awaitsActualCost } from "./loops/costRefresh";
import { OfflineSyncLoop } from "./loops/offlineSync";
import { TaskPoller, completionNotice } from "./loops/taskPolling";
import { writeStoredNotifications } from "./notices/noticeLists";
import { addressOfPage, PAGE_RECOVERED_MESSAGE, PAGE_RECOVERED_TITLE, pageInAddress, recoveredAfterCrash } from "./pageAddress";
import { AppRuntime } from "./runtime";
import { realtimeReactions } from "./session/realtimeReactions";
import { HEARTBEAT_INTERVAL_MS, refreshAccount, restoreSession } from "./session/sessionKeeper";
import { applyKeyStatuses } from "./settings/services";
import { ManagedCatalogueSync } from "./sync/catalogueSync";
import { loadTemplateInbox, managedTemplateSync } from "./sync/managedContent";
import { canonicalTask, withReplacedTasks } from "./taskList";
import { localStore } from "./webStorage";

export const DESKTOP_NOTIFICATION_TITLE = "Velmora AI";

function createActions(rt: AppRuntime) {
  const account = accountActions(rt);
  const navigation = navigationActions(rt);
  const submission = submissionActions(rt);
  const jobs = backgroundJobActions(rt);
  const settings = settingsActions(rt);
  const library = libraryActions(rt);
  const notices = noticeActions(rt);
  return {
    ...account,
    refreshAccount: () => refreshAccount(rt),
    ...navigation,
    ...submission,
    startImageProcessing: jobs.startImageProcessing,
    stopImageProcessing: jobs.stopImageProcessing,
    ...settings,
    ...library,
    startPromptOptimization: jobs.startPromptOptimization,
    ...notices,
  };
}

export type AppActions = ReturnType<typeof createActions>;

export interface AppController {
  getState(): AppState;
  subscribe(listener: () => void): () => void;
  actions: AppActions;
  // Starts the loops and reactions; the start-up load runs only on the first start. Answers the stopper.
  start(): () => void;
}

const warn = (what: string) => (error: unknown) => console.warn(what, errorText(error));

export function createAppController(env: AppEnvironment = browserEnvironment()): AppController {
  const rt = new AppRuntime(env);
  const actions = createActions(rt);
  const { store } = rt;

  const completedNotice = (task: VideoTask) => {
    if (rt.state().settings.notifyOnComplete) env.desktopNotify(DESKTOP_NOTIFICATION_TITLE, `《${task.title}》已生成并保存。`);
  };
  const applyTasks = (tasks: VideoTask[]) => store.set((s) => ({ tasks: withReplacedTasks(s.tasks, tasks) }));

  const poller = new TaskPoller({
    tasks: () => rt.state().tasks,
    concurrency: () => rt.state().settings.concurrency,
    userId: () => rt.userId(),
    query: queryVideoTask,
    wasStopped: (id) => rt.stoppedTasks.has(id),
    forgetStopped: (id) => rt.stoppedTasks.delete(id),
    storeTask: updateTask,
    applyTask: (task) => applyTasks([task]),
    completed: (task) => {
      const notice = completionNotice(task);
      rt.notify(notice.tone, notice.title, notice.message);
      if (notice.saved) completedNotice(task);
    },
    now: () => env.now(),
  });

  const offlineSync = new OfflineSyncLoop({
    userId: () => rt.userId(),
    sync: syncOfflineVideoResults,
    delivered: (tasks) => {
      applyTasks(tasks);
      for (const task of tasks.map(canonicalTask)) {
        if (task.status === "completed") {
          rt.notify("success", "离线视频已取回", `《${task.title}》已自动保存到作品库。`);
          completedNotice(task);
        } else if (task.status === "failed") {
          rt.notify("error", "视频任务未完成", task.error || `《${task.title}》离线回传失败。`);
        }
      }
    },
  });

  const costs = new CostRefreshLoop({
    userId: () => rt.userId(),
    refresh: refreshVideoTaskCosts,
    refreshed: applyTasks,
  });

  const catalogue = new ManagedCatalogueSync(rt);
  const syncManagedTemplates = managedTemplateSync(rt);
  const loadInbox = () => loadTemplateInbox(rt).catch(warn("Unable to load template messages:"));

  // The first load of everything stored; the start-up's other half restores the session beside it.
  const loadData = async () => {
    try {
      const bundle = await loadStoredBundle(rt.userId());
      const userId = rt.userId();
      let settings = bundle.settings;
      if (userId) settings = await catalogue.mergedInto(settings, userId);
      rt.applySettings(settings);
      store.set({
        tasks: bundle.tasks.map(canonicalTask),
        templates: bundle.templates.filter((template) => !template.builtin),
        mediaTemplates: bundle.mediaTemplates ?? [],
      });
    } catch (error) {
      rt.notify("error", "初始化失败", errorText(error));
    }
    store.set({ ready: true });
  };

  // Each account sees only its own tasks and key flags; a later switch discards the result of an earlier one.
  let switchGeneration = 0;
  const switchAccount = async () => {
    const generation = ++switchGeneration;
    rt.keyStatusGeneration += 1;
    rt.stoppedTasks = new Set();
    poller.forgetInFlight();
    store.set((s) => ({ tasks: [], settings: applyKeyStatuses(s.settings, []) }));
    const userId = rt.userId();
    if (!userId) return;
    const current = () => generation === switchGeneration && rt.userId() === userId;
    try {
      const bundle = await loadStoredBundle(userId);
      if (!current()) return;
      const settings = await catalogue.mergedInto(bundle.settings, userId);
      if (!current()) return;
      rt.applySettings(settings);
      store.set({ tasks: bundle.tasks.map(canonicalTask) });
    } catch (error) {
      if (current()) rt.notify("error", "作品切换失败", errorText(error));
    }
  };

  const reactions = (): (() => void)[] => {
    const online = (s: AppState) => s.account.connection === "online";
    const token = (s: AppState) => s.account.session?.accessToken ?? "";
    return [
      store.watch(
        (s) => [s.ready, signedInUserId(s)],
        (s) => {
          if (!s.ready) return;
          void switchAccount();
          if (signedInUserId(s)) actions.refreshServiceKeyStatuses().catch(warn("Unable to refresh key statuses:"));
        },
      ),
      store.watch(
        (s) => [s.account.session !== null],
        (s) => {
          if (!s.account.session) return;
          const timer = setInterval(() => void refreshAccount(rt).catch(() => undefined), HEARTBEAT_INTERVAL_MS);
          return () => clearInterval(timer);
        },
      ),
      store.watch(
        (s) => [token(s)],
        (s) => {
          const session = s.account.session;
          if (!session) return;
          return env.platform.connectRealtime(
            session,
            realtimeReactions(rt, session.user.id, {
              reloadCatalogue: () => catalogue.request(),
              syncManagedTemplates,
              loadInbox,
              syncOfflineResults: () => void offlineSync.runNow(),
            }),
          );
        },
      ),
      store.watch(
        (s) => [s.ready, signedInUserId(s), online(s), token(s)],
        (s) => {
          if (s.ready && signedInUserId(s) && online(s)) void syncManagedTemplates();
        },
      ),
      // Every sign of the platform (a new or refreshed session, a heartbeat's account, the connection back)
      // makes up for a catalogue that could not be loaded.
      store.watch(
        (s) => [s.ready, online(s), s.account.session],
        (s) => {
          if (s.ready && signedInUserId(s) && online(s)) catalogue.retryIfOutdated();
        },
      ),
      store.watch(
        (s) => [s.ready, signedInUserId(s), online(s), token(s)],
        (s) => {
          if (!signedInUserId(s)) store.set({ templateMessages: [] });
          else if (s.ready && online(s)) void loadInbox();
        },
      ),
      store.watch(
        (s) => [s.ready, signedInUserId(s), online(s), token(s)],
        (s) => {
          if (!s.ready || !signedInUserId(s) || !online(s)) return;
          offlineSync.start();
          return () => offlineSync.stop();
        },
      ),
      store.watch(
        (s) => [s.ready, s.tasks, s.settings.concurrency, s.settings.notifyOnComplete],
        (s) => {
          if (!s.ready) return;
          poller.restart();
          return () => poller.stop();
        },
      ),
      store.watch(
        (s) => [s.ready, s.tasks, token(s), s.settings.seedanceKeyConfigured],
        (s) => costs.arm(s.ready && s.settings.seedanceKeyConfigured && s.tasks.some(awaitsActualCost)),
      ),
      store.watch(
        (s) => [s.settings.theme, s.settings.fontScale, s.settings.menuScale, s.settings.accentColor],
        (s) => applyAppearance(s.settings),
      ),
      store.watch(
        (s) => [s.account.session],
        (s) => env.reporter.setSession(s.account.session),
      ),
      store.watch((s) => [s.draft], (s) => storeDraft(s.draft)),
      // File choosers open in the works folder unless their caller names another.
      store.watch(
        (s) => [s.settings.outputDirectory],
        (s) => {
          setDialogWorksFolder(s.settings.outputDirectory);
          return () => setDialogWorksFolder("");
        },
      ),
      // The address names the page the user is on, which the program goes back to when the page process dies.
      store.watch(
        (s) => [s.page],
        (s) => env.window.history.replaceState(null, "", addressOfPage(env.window.location.pathname, s.page)),
      ),
      store.watch((s) => [s.notifications], (s) => writeStoredNotifications(localStore(), s.notifications)),
    ];
  };

  const windowEvents = (): (() => void) => {
    const onOnline = () => {
      rt.setAccount({ connection: connectionOf(env.online()) });
      void refreshAccount(rt).catch(() => undefined);
    };
    const onOffline = () => rt.setAccount({ connection: connectionOf(env.online()) });
    const onPageHide = () => env.platform.sendOfflineNotice(rt.session());
    env.window.addEventListener("online", onOnline);
    env.window.addEventListener("offline", onOffline);
    env.window.addEventListener("pagehide", onPageHide);
    return () => {
      env.window.removeEventListener("online", onOnline);
      env.window.removeEventListener("offline", onOffline);
      env.window.removeEventListener("pagehide", onPageHide);
    };
  };

  // A page loaded again after its process ended goes back to where the user was, and says so.
  const recoverAfterCrash = () => {
    const { location } = env.window;
    if (!recoveredAfterCrash(location.search)) return;
    const page = pageInAddress(location.hash);
    if (page) store.set({ page });
    rt.notify("info", PAGE_RECOVERED_TITLE, PAGE_RECOVERED_MESSAGE);
  };

  let startedOnce = false;
  return {
    getState: store.get,
    subscribe: store.subscribe,
    actions,
    start: () => {
      if (!startedOnce) {
        startedOnce = true;
        recoverAfterCrash();
        void restoreSession(rt);
        void loadData();
      }
      // The reporter listens to the page's own script errors for as long as the container runs.
      const stops = [...reactions(), windowEvents(), env.reporter.install(env.window)];
      return () => {
        for (const stop of stops) stop();
        poller.stop();
        offlineSync.stop();
        costs.stop();
        catalogue.cancel();
        rt.dispose();
      };
    },
  };
}
