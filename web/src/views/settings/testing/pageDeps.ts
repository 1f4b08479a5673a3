// A settings page's surroundings for tests: the container's save and key operations recorded in one ordered
// log, a settable signed-in user and in-memory storage.

import { vi } from "vitest";
import type { AppSettings } from "../../../bridge/settingsRecords";
import { normalizeSettings } from "../../../state/settings/normalize";
import { applyKeyStatuses } from "../../../state/settings/services";
import type { SettingsPageDeps } from "../draft/draftSaves";
import { memoryStorage } from "../../../state/testing/memoryStorage";

export interface Notice {
  tone: string;
  title: string;
  message: string;
}

export interface FakePageDeps extends SettingsPageDeps {
  log: string[];
  notices: Notice[];
  user: { id: string };
  // The container's settings, as the last save left them.
  current: AppSettings;
  failNext: Partial<Record<"save" | "key" | "clear", string>>;
  // Runs before the named operation answers (to switch users in the middle).
  during: Partial<Record<"save" | "key" | "clear", () => void>>;
}

export { memoryStorage };

export function fakePageDeps(settings: AppSettings, now = new Date("2025-06-01T00:00:00Z")): FakePageDeps {
  let ids = 0;
  const deps: FakePageDeps = {
    log: [],
    notices: [],
    user: { id: "u1" },
    current: settings,
    failNext: {},
    during: {},
    userId: () => deps.user.id,
    storage: memoryStorage(),
    now: () => now,
    randomId: () => `uuid-${++ids}`,
    notify: (tone, title, message) => deps.notices.push({ tone, title, message }),
    saveSettings: vi.fn(async (next: AppSettings, options?: { silent?: boolean }) => {
      deps.log.push(options?.silent ? "save:silent" : "save");
      return answer("save", () => (deps.current = normalizeSettings(next)));
    }),
    saveServiceApiKey: vi.fn(async (id: string, value: string) => {
      deps.log.push(`key:${id}=${value}`);
      return answer("key", () => (deps.current = applyKeyStatuses(deps.current, [id], [id])));
    }),
    clearServiceApiKey: vi.fn(async (id: string) => {
      deps.log.push(`clear:${id}`);
      return answer("clear", () => (deps.current = applyKeyStatuses(deps.current, [], [id])));
    }),
  };
  const answer = async (what: "save" | "key" | "clear", result: () => AppSettings) => {
    await Promise.resolve();
    deps.during[what]?.();
    const failure = deps.failNext[what];
    if (failure) {
      delete deps.failNext[what];
      throw failure;
    }
    return result();
  };
  return deps;
}
