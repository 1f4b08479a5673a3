// The start-up load brings older settings into the page's normal form and saves them at once.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, type FakeBridge } from "../../bridge/testing/fakeBridge";
import { normalizeSettings } from "../settings/normalize";
import { loadStoredBundle } from "./storedBundle";

let bridge: FakeBridge | undefined;

beforeEach(() => vi.stubEnv("VITE_RELAY_BASE_URL", "https://relay.example"));
afterEach(() => {
  bridge?.remove();
  bridge = undefined;
  vi.unstubAllEnvs();
  vi.restoreAllMocks();
  localStorage.clear();
});

describe("the stored bundle at start", () => {
  it("saves migrated settings at start and hands back what the save answered", async () => {
    bridge = installFakeBridge({
      bootstrap_app: () => ({ settings: { theme: "light", modelLibrary: [] }, tasks: [], templates: [], mediaTemplates: [] }),
      save_settings: (args) => ({ ...(args.settings as object), concurrency: 5 }),
    });
    const bundle = await loadStoredBundle(" user-1 ");
    expect(bridge.commands()).toEqual(["bootstrap_app", "save_settings"]);
    expect(bridge.calls[1].args.expectedAccountId).toBe("user-1");
    expect(bundle.settings.concurrency).toBe(5);
    expect(bundle.settings.theme).toBe("light");
    expect(bundle.settings.modelLibrary.length).toBeGreaterThan(0);
  });

  it("does not save settings already in the page's normal form", async () => {
    const settings = normalizeSettings({});
    bridge = installFakeBridge({ bootstrap_app: () => ({ settings, tasks: [], templates: [], mediaTemplates: [] }) });
    await expect(loadStoredBundle(null)).resolves.toMatchObject({ settings });
    expect(bridge.commands()).toEqual(["bootstrap_app"]);
  });

  it("goes on with the unsaved normal form when the migration save fails", async () => {
    const consoleError = vi.spyOn(console, "error").mockImplementation(() => undefined);
    bridge = installFakeBridge({
      bootstrap_app: () => ({ settings: { modelPools: [] }, tasks: [], templates: [], mediaTemplates: [] }),
      save_settings: () => {
        throw "无法访问本地数据库。";
      },
    });
    const bundle = await loadStoredBundle(null);
    expect(bundle.settings).toEqual(normalizeSettings({ modelPools: [] }));
    expect(consoleError).toHaveBeenCalledWith("Unable to persist migrated model configuration:", "无法访问本地数据库。");
  });
});

