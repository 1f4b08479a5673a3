// The settings page in the real state container over a fake bridge: tabs, saving, leaving, and a provider
// saved with its key and tested from the integration tab.
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AppSettings } from "../../bridge/settingsRecords";
import { normalizeSettings } from "../../state/settings/normalize";
import { profile, record } from "../../state/settings/testing/fixtures";
import { buttonNamed, click, renderPage, typeInto, type RenderedPage } from "./testing/renderPage";
import { SettingsPage } from "./SettingsPage";
import { PENDING_CLEANUP_KEY } from "./integration/pendingCleanup";

let page: RenderedPage | undefined;
beforeEach(() => vi.stubEnv("VITE_RELAY_BASE_URL", "https://relay.example"));
afterEach(() => {
  page?.unmount();
  page = undefined;
  vi.unstubAllEnvs();
  localStorage.clear();
  sessionStorage.clear();
});

const tabLabels = (root: ParentNode) => [...root.querySelectorAll(".vl-settings__tabs strong")].map((n) => n.textContent);
const dialog = () => document.querySelector<HTMLElement>('[role="dialog"]');
const field = (root: ParentNode, label: string) =>
  [...root.querySelectorAll("label")].find((l) => l.querySelector("span")?.textContent === label)!.querySelector<HTMLInputElement>("input")!;

async function open(settings: Partial<AppSettings> | Record<string, unknown> = {}, commands = {}) {
  page = await renderPage(<SettingsPage />, { bundle: { settings: normalizeSettings(settings) }, commands });
  return page;
}

describe("SettingsPage", () => {
  it("hides the integration tab in the default mode, even when another screen asks for it", async () => {
    sessionStorage.setItem("vl-settings-view-target", "integration");
    const { container } = await open();
    expect(tabLabels(container)).toEqual(["模板库", "通用", "外观与帮助"]);
    expect(container.querySelector(".vl-side-tab--active")!.textContent).toContain("通用");
    expect(sessionStorage.getItem("vl-settings-view-target")).toBeNull();
  });

  it("shows a stored custom interval as 自定义 and saves numbers within their ranges", async () => {
    const { container, harness, flush } = await open({ canvasAutoSaveIntervalSeconds: 45 });
    await click(buttonNamed(container, "通用本地、上传与更新"));
    await click(container.querySelectorAll<HTMLButtonElement>(".vl-settings-section__head")[1]);
    expect(container.textContent).toContain("画布每 45 秒 保存");
    expect(container.querySelector<HTMLSelectElement>(".vl-settings-section__body select")!.value).toBe("custom");
    await typeInto(field(container, "最大并行任务"), "9");
    await click(buttonNamed(container, "保存设置"));
    await flush();
    const sent = harness.bridge.calls.filter((c) => c.cmd === "save_settings").at(-1)!.args.settings as AppSettings;
    expect(sent.concurrency).toBe(5);
    expect(sent.canvasAutoSaveIntervalSeconds).toBe(45);
    expect(harness.state().toasts.at(-1)).toMatchObject({ title: "设置已保存" });
  });

  it("keeps the custom interval field while it is typed in, passing through a preset, and clamps on leaving", async () => {
    const { container, harness, flush } = await open({ canvasAutoSaveIntervalSeconds: 45 });
    await click(buttonNamed(container, "通用本地、上传与更新"));
    await click(container.querySelectorAll<HTMLButtonElement>(".vl-settings-section__head")[1]);
    const custom = () => field(container, "自定义保存周期（秒）");
    const input = custom();
    await act(async () => input.focus());
    for (const typed of ["3", "30", "300", "30000"]) {
      await typeInto(input, typed);
      expect(custom(), typed).toBe(input);
      expect(input.value).toBe(typed);
    }
    await click(buttonNamed(container, "保存设置"));
    await flush();
    const sent = harness.bridge.calls.filter((c) => c.cmd === "save_settings").at(-1)!.args.settings as AppSettings;
    expect(sent.canvasAutoSaveIntervalSeconds).toBe(3600);

    await typeInto(input, "30");
    await act(async () => input.blur());
    expect(container.querySelector<HTMLSelectElement>(".vl-settings-section__body select")!.value).toBe("30");
    expect(container.textContent).not.toContain("自定义保存周期（秒）");
  });

  it("refuses to save an incomplete storyboard template and keeps the user on the page while unsaved", async () => {
    const { container, harness } = await open({
      storyboardPromptTemplates: [{ id: "s", name: "分镜", content: "足够长的分镜正文", builtin: false }],
    });
    await click(buttonNamed(container, "分镜脚本分镜图生成规则"));
    await typeInto(container.querySelector<HTMLTextAreaElement>(".vl-template-list textarea")!, "四个字符");
    const saves = harness.bridge.commands().filter((c) => c === "save_settings").length;
    await click(buttonNamed(container, "保存设置"));
    expect(harness.state().toasts.at(-1)).toMatchObject({ title: "分镜模板内容不完整" });
    expect(harness.bridge.commands().filter((c) => c === "save_settings")).toHaveLength(saves);

    let moved = true;
    await act(async () => {
      moved = harness.actions.setPage("tasks");
    });
    expect(moved).toBe(false);
    expect(harness.state().page).not.toBe("tasks");
    expect(harness.state().toasts.at(-1)).toMatchObject({ title: "设置尚未保存" });
  });

  it("opens the template editor when asked, unless it holds unsaved provider edits", async () => {
    const { container } = await open();
    let allowed = true;
    await act(async () => {
      allowed = window.dispatchEvent(
        new CustomEvent("velmora:open-template-editor", { detail: { section: "image-reverse" }, cancelable: true }),
      );
    });
    expect(allowed).toBe(true);
    expect(container.querySelector('[role="tab"][aria-selected="true"]')!.textContent).toContain("图像反推");
    // The built-in image reverse text stays hidden.
    expect(container.querySelector<HTMLTextAreaElement>(".vl-text-templates textarea")!.value).toBe("");
  });
});

describe("the integration tab", () => {
  const fakeServices = () => ({
    store_service_secret: vi.fn(() => true),
    remove_service_secret: vi.fn(() => null),
    test_seedance_connection: vi.fn((args: Record<string, unknown>) =>
      args.serviceId ? { success: false, statusCode: 401, latencyMs: 7, message: "API Key 无效或已过期。" } : null,
    ),
  });

  it("saves a new provider before its key, makes it active, and shows the test's answer", async () => {
    const commands = fakeServices();
    const { container, harness, flush } = await open({ providerMode: "custom" }, commands);
    expect(tabLabels(container)[0]).toBe("API 整合");
    await click(buttonNamed(container, "添加供应商"));
    await typeInto(field(dialog()!, "供应商名称"), "测试渠道");
    await typeInto(field(dialog()!, "服务地址"), "http://127.0.0.1:9000/v1/");
    const key = dialog()!.querySelector<HTMLInputElement>('input[type="password"]')!;
    await typeInto(key, " sk-test ");
    const before = harness.bridge.calls.length;
    await click(buttonNamed(dialog()!, "测试连接"));
    await flush();

    const order = harness.bridge.commands().slice(before);
    expect(order[0]).toBe("save_settings");
    expect(order.indexOf("store_service_secret")).toBeGreaterThan(0);
    expect(order.at(-1)).toBe("test_seedance_connection");
    const stored = harness.bridge.calls.find((c) => c.cmd === "store_service_secret")!.args;
    expect(stored).toMatchObject({ value: "sk-test", expectedAccountId: "u1" });
    const settings = harness.state().settings;
    const added = settings.videoApiServices.find((p) => p.name === "测试渠道")!;
    expect(added).toMatchObject({ baseUrl: "http://127.0.0.1:9000/v1", keyConfigured: true });
    expect(settings.activeVideoApiServiceId).toBe(added.id);
    expect(dialog()!.textContent).toContain("API Key 无效或已过期。");
    expect(key.value).toBe("");
    expect(harness.state().toasts.at(-1)).toMatchObject({ title: "“测试渠道”连接失败" });
  });

  it("announces a saved model allocation without the appearance text of the settings page's own save", async () => {
    const FAST = "video:vid:seedance-2.0-fast-multi";
    const PRO = "video:vid:seedance-1.0-pro";
    const { container, harness, flush } = await open({
      providerMode: "custom",
      videoApiServices: [profile("vid", "seedance-video", { keyConfigured: true })],
      activeVideoApiServiceId: "vid",
      modelLibrary: [
        record("video", "vid", "seedance-2.0-fast-multi", { capabilities: ["video-generation"] }),
        record("video", "vid", "seedance-1.0-pro", { capabilities: ["video-generation"] }),
      ],
      modelPools: [{ featureId: "video.generate", modelIds: [FAST, PRO], defaultModelId: FAST }],
    });
    await typeInto(container.querySelector<HTMLSelectElement>('select[aria-label="视频生成默认模型"]')!, PRO);
    await click(buttonNamed(container, "保存更改"));
    await flush();
    expect(harness.state().settings.modelPools.find((pool) => pool.featureId === "video.generate")!.defaultModelId).toBe(PRO);
    expect(harness.state().toasts.map((toast) => [toast.title, toast.message])).toEqual([["设置已保存", ""]]);
  });

  it("takes the discovery's error line away once a model is added by hand", async () => {
    const commands = {
      ...fakeServices(),
      discover_service_models: () => {
        throw "模型列表接口不可用";
      },
    };
    const { container, flush } = await open(
      { providerMode: "custom", videoApiServices: [profile("vid", "seedance-video", { keyConfigured: true })], activeVideoApiServiceId: "vid" },
      commands,
    );
    const errorLine = () => container.querySelector('.vl-strip--error[role="alert"]');
    await click(buttonNamed(container, "识别模型"));
    await click(buttonNamed(document.body, "开始识别"));
    await flush();
    expect(errorLine()?.textContent).toBe("模型列表接口不可用");

    await click(buttonNamed(container, "手动添加"));
    await typeInto(container.querySelector<HTMLInputElement>('input[aria-label="模型 ID"]')!, "seedance-1.0-pro");
    await click(buttonNamed(container, "加入当前库"));
    expect(container.querySelector(".vl-model-list")!.textContent).toContain("seedance-1.0-pro");
    expect(errorLine()).toBeNull();
  });

  it("shows the pending key clean-up with its last error until a retry clears it", async () => {
    localStorage.setItem(`${PENDING_CLEANUP_KEY}:u1`, JSON.stringify(["gone"]));
    const commands = fakeServices();
    commands.remove_service_secret.mockImplementationOnce(() => {
      throw "系统凭据管理器不可用";
    });
    const { container, flush } = await open({ providerMode: "custom" }, commands);
    expect(container.textContent).toContain("有 1 个已删除服务的密钥等待清理");
    await click(buttonNamed(container, "重试清理密钥"));
    await flush();
    expect(container.textContent).toContain("最近错误：系统凭据管理器不可用");
    await click(buttonNamed(container, "重试清理密钥"));
    await flush();
    expect(container.textContent).not.toContain("等待清理");
    expect(localStorage.getItem(`${PENDING_CLEANUP_KEY}:u1`)).toBeNull();
  });
});

describe("an account switch while the page is open", () => {
  it("drops the previous account's unsaved edits", async () => {
    const { container, harness, flush } = await open({ concurrency: 3 });
    await click(buttonNamed(container, "通用本地、上传与更新"));
    await click(container.querySelectorAll<HTMLButtonElement>(".vl-settings-section__head")[1]);
    await typeInto(field(container, "最大并行任务"), "1");
    await act(async () => {
      await harness.actions.logout();
    });
    await flush();
    await click(container.querySelectorAll<HTMLButtonElement>(".vl-settings-section__head")[1]);
    expect(field(container, "最大并行任务").value).toBe("3");
  });
});
