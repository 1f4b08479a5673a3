// Starts the page state container over a fake bridge and a stubbed account client, and waits for its start-up.

import { vi } from "vitest";
import type { PlatformSession } from "../../bridge/platformRecords";
import { installFakeBridge, type CommandHandler, type FakeBridge } from "../../bridge/testing/fakeBridge";
import type { BootstrapBundle } from "../../bridge/workRecords";
import type { ManagedCatalogue } from "../settings/catalogue";
import { normalizeSettings } from "../settings/normalize";
import { createAppController, type AppController } from "../controller";
import type { PlatformClient } from "../environment";
import { testEnvironment, testSession, type TestEnvironment } from "./testEnvironment";

export const TEST_CATALOGUE: ManagedCatalogue = {
  version: "test",
  models: [
    { serviceId: "velmora-default-video", modelId: "seedance-2.0-fast-multi", category: "video", name: "快速视频", pointsCost: 12 },
    { serviceId: "velmora-default-image", modelId: "veveduda-image-nb-pro", category: "image", name: "图像" },
    { serviceId: "velmora-default-text", modelId: "bytedance/doubao-seed-2.1-pro", category: "text", name: "文字" },
  ],
};

export interface HarnessOptions {
  session?: PlatformSession | null;
  bundle?: Partial<BootstrapBundle>;
  commands?: Record<string, CommandHandler>;
  platform?: Partial<PlatformClient>;
}

export interface Harness {
  controller: AppController;
  env: TestEnvironment;
  bridge: FakeBridge;
  state: AppController["getState"];
  actions: AppController["actions"];
  stop(): void;
  // Lets pending promise callbacks run (works with fake timers too).
  settle(): Promise<void>;
}

export function bundleOf(bundle: Partial<BootstrapBundle> = {}): BootstrapBundle {
  return { settings: normalizeSettings({}), tasks: [], templates: [], mediaTemplates: [], ...bundle };
}

// Everything a started container calls, answered plainly; a test overrides what it looks at.
export function startHarness(options: HarnessOptions = {}): Harness {
  const session = options.session === undefined ? testSession("u1") : options.session;
  const bridge = installFakeBridge({
    get_platform_device_id: () => "device-1",
    save_platform_session: () => null,
    bootstrap_app: () => bundleOf(options.bundle),
    save_settings: (args) => args.settings,
    service_secret_statuses: () => [],
    sync_offline_video_results: () => [],
    refresh_video_task_costs: () => [],
    update_task: () => null,
    ...options.commands,
  });
  const env = testEnvironment({
    loadStoredSession: async () => session,
    storeSession: async () => undefined,
    fetchCurrentUser: async (s) => s.user,
    refreshSession: async (s) => ({ ...s, accessToken: s.accessToken + "+", refreshToken: s.refreshToken + "+" }),
    signOut: async () => undefined,
    fetchManagedCatalogue: async () => TEST_CATALOGUE,
    fetchManagedTemplates: async () => [],
    fetchTemplateMessages: async () => [],
    ...options.platform,
  });
  const controller = createAppController(env);
  const stopController = controller.start();
  return {
    controller,
    env,
    bridge,
    state: controller.getState,
    actions: controller.actions,
    stop: () => {
      stopController();
      bridge.remove();
    },
    settle: async () => {
      for (let i = 0; i < 20; i += 1) await Promise.resolve();
      if (vi.isFakeTimers()) await vi.advanceTimersByTimeAsync(0);
      else await new Promise((resolve) => setTimeout(resolve, 0));
    },
  };
}

// The toasts on screen as "tone|title|message".
export const toastTexts = (h: Harness) => h.state().toasts.map((toast) => `${toast.tone}|${toast.title}|${toast.message}`);

export const commandCalls = (h: Harness, cmd: string) => h.bridge.calls.filter((call) => call.cmd === cmd);

// Started and settled: ready, the session restored and the first account switch done.
export async function startedHarness(options: HarnessOptions = {}): Promise<Harness> {
  const harness = startHarness(options);
  await vi.waitFor(() => {
    const state = harness.state();
    if (!state.ready || state.account.loading) throw new Error("still starting");
  });
  await harness.settle();
  return harness;
}
