// The command wrappers against a fake bridge: what each sends, what it refuses before calling, and how the
// start-up bundle and the settings save pass through the page's normal form.
import { File as NodeFile } from "node:buffer";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { normalizeSettings } from "../state/settings/normalize";
import * as commands from "./commands";
import { PAGE_COMMANDS } from "./pageCommands";
import { installFakeBridge, type FakeBridge } from "./testing/fakeBridge";
import { readRepositoryJson } from "./testing/repoFiles";
import type { MediaReference } from "./workRecords";
import { loadStoredPlatformSession } from "../platform/session";
import * as shell from "./shell";
import * as timelineExport from "./commands/timelineExport";
import * as updater from "./updater";


let bridge: FakeBridge | undefined;

beforeEach(() => vi.stubEnv("VITE_RELAY_BASE_URL", "https://relay.example"));
afterEach(() => {
  bridge?.remove();
  bridge = undefined;
  vi.unstubAllEnvs();
  vi.restoreAllMocks();
  localStorage.clear();
});

// The profile a connection test or discovery names.
const target = { serviceId: "svc", baseUrl: "https://svc.example", protocol: "openai-chat" };
const profile = { id: "svc", name: "svc", baseUrl: "https://svc.example", protocol: "openai-chat", builtin: false, keyConfigured: true };

// The program's command surface as its C++ tests write it: name, path, argument keys and grant of every
// command, and the name and grant of every operation of the shell.
type Grant =
  | "none"
  | "write-answered-path"
  | "show-answered-file"
  | "show-project-assets"
  | "show-canvas-node-media"
  | "show-image-work-references"
  | "show-chosen-files"
  | "write-chosen-path";
interface GoldenCommand {
  name: string;
  path: "sync" | "async" | "ordered" | "keychain";
  arguments: { key: string; required: boolean }[];
  grant: Grant;
}
interface GoldenShellOperation {
  name: string;
  grant: Grant;
}
const surface = readRepositoryJson<{ commands: GoldenCommand[]; shell: GoldenShellOperation[] }>("src/lib/testdata/commands.json");
const golden = surface.commands;

describe("the page's commands", () => {
  it("are 58 commands the program registers, and the program's other six are not among them", () => {
    const registered = golden.map((command) => command.name);
    expect(registered).toHaveLength(64);
    expect(PAGE_COMMANDS).toHaveLength(58);
    expect(new Set(PAGE_COMMANDS).size).toBe(58);
    expect(PAGE_COMMANDS.filter((name) => !registered.includes(name))).toEqual([]);
    expect(registered.filter((name) => !(PAGE_COMMANDS as readonly string[]).includes(name)).sort()).toEqual([
      "has_local_api_key",
      "query_wallet_balance",
      "remove_secret",
      "reverse_video_prompt",
      "search_felo",
      "store_secret",
    ]);
  });

  it("each wrapper sends every key the program requires and none it does not read", async () => {
    vi.resetModules();
    const c = await import("./commands");
    const answers: Record<string, (args: Record<string, unknown>) => unknown> = {
      "plugin:dialog|save": () => "/tmp/out",
      "plugin:dialog|open": () => "/tmp/in",
      bootstrap_app: () => ({ settings: normalizeSettings({}), tasks: [], templates: [], mediaTemplates: [] }),
      save_settings: (args) => args.settings,
    };
    for (const name of PAGE_COMMANDS) answers[name] ??= () => null;
    bridge = installFakeBridge(answers);
    const reference: MediaReference = { id: "r", name: "a.png", path: "/a.png", kind: "image", size: 1, alias: null, role: null, editHistory: [], previewRequired: false };
    const image = { reference, prompt: "p", size: "1:1", resolution: "2k", model: "m", modelRecordId: "rec" };
    const frame = { frame: { path: "/f.png", timestamp: 1 }, frameIndex: 0, visualModel: "m", promptTemplate: "t", modelRecordId: "rec" };
    const png = new NodeFile([new Uint8Array([137])], "a.png", { type: "image/png" }) as unknown as File;
    const calls: (() => Promise<unknown>)[] = [
      () => c.getPlatformDeviceId(),
      () => c.savePlatformSession(null),
      () => c.loadPlatformSession(),
      () => c.loadRememberedPlatformLogin(),
      () => c.saveRememberedPlatformLogin(null),
      () => c.bootstrapApp(),
      () => c.saveSettings(normalizeSettings({}), "u"),
      () => c.storeServiceSecret("u", "svc", "key"),
      () => c.serviceSecretStatuses("u", ["svc"]),
      () => c.removeServiceSecret("u", "svc"),
      () => c.testSeedanceConnection("u", target),
      () => c.testOpenAiConnection("u", target, "m"),
      () => c.testImageAiConnection("u", target, "m"),
      () => c.discoverServiceModels("u", profile),
      () => c.queryWalletBalances("u"),
      () => c.refreshVideoTaskCosts(),
      () => c.refreshImageWorkCosts(),
      () => c.listImageWorks(),
      () => c.favoriteImageWork("w", true),
      () => c.deleteImageWork("w", true),
      () =>
        c.processReferenceImage({
          ...image,
          references: [reference],
          expansion: { canvasWidth: 2, canvasHeight: 2, imageX: 0, imageY: 0 },
          archivePrompt: "p",
          layerAiAction: "erase",
          outpaintContext: true,
        }),
      () => c.generateCanvasImage({ ...image, references: [reference], archivePrompt: "p", archiveSource: "canvas" }),
      () => c.generateStoryboardImages({ ...image, references: [reference], count: 2 }),
      () => c.runDetailPageAgent({ images: [], productInfo: "", skillPrompt: "", modelRecordId: "rec" } as never),
      () => c.loadCanvasProjects(),
      () => c.saveCanvasProject({}),
      () => c.deleteCanvasProject("p"),
      () => c.exportCanvasProjects([]),
      () => c.importCanvasProjects(),
      () => c.loadVideoEditProjects(),
      () => c.saveVideoEditProject({}),
      () => c.deleteVideoEditProject("p"),
      () => c.videoEditDefaultExportPath("n"),
      () => c.saveMediaTemplate(reference, "n"),
      () => c.deleteMediaTemplate("t"),
      () => c.inspectMedia(["/a"], 10),
      () => c.readPromptDocuments(["/a.docx"]),
      () => c.ensureVideoPreview("/v.mp4"),
      () => c.saveVideoReverseFrame("data:image/png;base64,", "n"),
      () => c.saveCanvasCompositeImage("data:image/png;base64,", "n"),
      () => c.transcribeVideoDialogue("/v.mp4", "m", "rec"),
      () => c.analyzeVideoReverseFrame({ ...frame, total: 1 }),
      () => c.analyzeImageReverse(frame),
      () => c.rewriteVideoReverseScript({ transcript: "", visualPrompts: [], rewriteModel: "m", promptTemplate: "t", modelRecordId: "rec" }),
      () => c.importClipboardImages([png]),
      () => c.inspectLibraryImport("/old"),
      () => c.importLibraryRecords("/old"),
      () => c.submitVideo({} as never),
      () => c.queryVideoTask("t"),
      () => c.syncOfflineVideoResults(),
      () => c.updateTask({} as never),
      () => c.deleteTask("t", true),
      () => c.saveTemplate({} as never),
      () => c.deleteTemplate("t"),
      () =>
        c.optimizePrompt({ prompt: "p", templateContent: "t", templateName: "n", settings: normalizeSettings({}), modelRecordId: "rec", optimizationKind: "image" }),
      () => c.downloadTaskCopy({ id: "t", title: "x" }),
      () => c.copyMediaReference(reference),
      () => c.downloadMediaReferencesArchive([reference], "a"),
    ];
    for (const call of calls) await call();

    const sent = bridge.calls.filter((call) => !call.cmd.startsWith("plugin:"));
    expect([...new Set(sent.map((call) => call.cmd))].sort()).toEqual([...PAGE_COMMANDS].sort());
    for (const { cmd, args } of sent) {
      const command = golden.find((candidate) => candidate.name === cmd)!;
      const keys = command.arguments.map((argument) => argument.key);
      const required = command.arguments.filter((argument) => argument.required).map((argument) => argument.key);
      expect(Object.keys(args).filter((key) => !keys.includes(key)), cmd).toEqual([]);
      expect(required.filter((key) => !(key in args)), cmd).toEqual([]);
    }
  });
});

describe("the shell's operations", () => {
  it("are the ones the page calls, and the program's other two are not among them", async () => {
    bridge = installFakeBridge(Object.fromEntries(surface.shell.map((operation) => [operation.name, () => null])));
    const calls: (() => Promise<unknown>)[] = [
      () => shell.windowOps.isMaximized(),
      () => shell.windowOps.toggleMaximize(),
      () => shell.windowOps.minimize(),
      () => shell.windowOps.close(),
      () => shell.windowOps.startDragging(),
      () => shell.windowOps.startResizeDragging("North"),
      () => shell.openDialog(),
      () => shell.droppedFiles(),
      () => shell.saveDialog(),
      () => shell.writeFile("/tmp/out", new Uint8Array([1])),
      () => shell.sendNotification("t"),
      () => shell.openUrl("https://example.com"),
      () => shell.revealItemInDir("/tmp/out"),
      () => shell.relaunch(),
      () => timelineExport.timelineExportSupported(),
      () => timelineExport.renderTimeline({}, "/tmp/out"),
      () => timelineExport.stopTimelineExport(),
      () => updater.checkForUpdate({}, 1000),
      () => updater.downloadAndInstall({ rid: 1 }, () => {}),
      () => updater.releaseUpdate({ rid: 1 }),
      () => updater.programVersion(),
    ];
    // A name the shell does not have is rejected by the fake as the program would.
    for (const call of calls) await call();
    const sent = new Set(bridge.calls.map((call) => call.cmd));
    expect(surface.shell.map((operation) => operation.name).filter((name) => !sent.has(name))).toEqual([
      "plugin:notification|is_permission_granted",
      "plugin:notification|request_permission",
    ]);
  });

  // The page writes and shows only what an earlier answer granted: these are the answers it relies on, and no
  // other answer grants anything.
  const grants: [string, Grant][] = [
    ["video_edit_default_export_path", "write-answered-path"],
    ["plugin:dialog|save", "write-chosen-path"],
    ["plugin:dialog|open", "show-chosen-files"],
    ["process_reference_image", "show-answered-file"],
    ["save_canvas_composite_image", "show-answered-file"],
    ["save_video_reverse_frame", "show-answered-file"],
    ["load_video_edit_projects", "show-project-assets"],
    ["load_canvas_projects", "show-canvas-node-media"],
    ["list_image_works", "show-image-work-references"],
  ];
  it("grant the page what it relies on, and nothing else grants", () => {
    const granting = [...surface.commands, ...surface.shell].filter((entry) => entry.grant !== "none");
    expect(granting.map((entry) => [entry.name, entry.grant]).sort()).toEqual([...grants].sort());
  });
});

describe("account-scoped commands", () => {
  const scoped: [string, (account: string | null) => Promise<unknown>][] = [
    ["query_wallet_balances", (a) => commands.queryWalletBalances(a)],
    ["test_seedance_connection", (a) => commands.testSeedanceConnection(a, target)],
    ["test_open_ai_connection", (a) => commands.testOpenAiConnection(a, target, "gpt-5")],
    ["test_image_ai_connection", (a) => commands.testImageAiConnection(a, target, "gpt-image-1")],
    ["discover_service_models", (a) => commands.discoverServiceModels(a, profile)],
    ["store_service_secret", (a) => commands.storeServiceSecret(a, "svc", "key")],
    ["service_secret_statuses", (a) => commands.serviceSecretStatuses(a, ["svc"])],
    ["remove_service_secret", (a) => commands.removeServiceSecret(a, "svc")],
  ];

  it.each(scoped)("%s is refused without a signed-in user and never reaches the program", async (_, run) => {
    bridge = installFakeBridge();
    for (const account of [null, "", " \u3000 "]) {
      await expect(run(account)).rejects.toThrow("登录状态已失效，请重新登录。");
    }
    expect(bridge.calls).toEqual([]);
  });

  it.each(scoped)("%s sends the trimmed account id", async (command, run) => {
    bridge = installFakeBridge({ [command]: () => null });
    await run("  user-1 ");
    expect(bridge.calls).toHaveLength(1);
    expect(bridge.calls[0].cmd).toBe(command);
    expect(bridge.calls[0].args.expectedAccountId).toBe("user-1");
  });

  it("send the service's own address and protocol under each command's keys", async () => {
    bridge = installFakeBridge({ test_open_ai_connection: () => null, discover_service_models: () => [] });
    await commands.testOpenAiConnection("u", target, "gpt-5");
    await commands.discoverServiceModels("u", profile);
    expect(bridge.calls.map((c) => c.args)).toEqual([
      { openAiBaseUrl: "https://svc.example", openAiModel: "gpt-5", protocol: "openai-chat", serviceId: "svc", expectedAccountId: "u" },
      { serviceId: "svc", baseUrl: "https://svc.example", protocol: "openai-chat", expectedAccountId: "u" },
    ]);
  });

  it("key commands check the service id before the account", async () => {
    bridge = installFakeBridge({ service_secret_statuses: (args) => args.serviceIds });
    await expect(commands.storeServiceSecret(null, "  ", "key")).rejects.toThrow("缺少 API 服务标识。");
    await expect(commands.removeServiceSecret(null, " ")).resolves.toBeUndefined();
    await expect(commands.serviceSecretStatuses(null, [" ", ""])).resolves.toEqual([]);
    await expect(commands.serviceSecretStatuses("u", [" a ", "a", "", "b", "a"])).resolves.toEqual(["a", "b"]);
    expect(bridge.calls).toEqual([{ cmd: "service_secret_statuses", args: { serviceIds: ["a", "b"], expectedAccountId: "u" } }]);
  });
});

describe("settings through the bridge", () => {
  it("saves with no corner radius and the account id even when empty", async () => {
    bridge = installFakeBridge({ save_settings: (args) => ({ ...(args.settings as object), theme: "dark" }) });
    const saved = await commands.saveSettings({ ...normalizeSettings({}), cornerRadius: 12 }, null);
    const sent = bridge.calls[0].args;
    expect(sent.expectedAccountId).toBe("");
    expect((sent.settings as { cornerRadius: number }).cornerRadius).toBe(0);
    expect(saved).toEqual({ ...normalizeSettings({}), cornerRadius: 0, theme: "dark" });
  });
});

describe("session commands", () => {
  it("asks the program for the device id once per page, handing over the old page-side id", async () => {
    localStorage.setItem("vl-platform-device-id", "old-device");
    bridge = installFakeBridge({ get_platform_device_id: () => "device-1" });
    vi.resetModules();
    const fresh = await import("./commands");
    await expect(Promise.all([fresh.getPlatformDeviceId(), fresh.getPlatformDeviceId()])).resolves.toEqual(["device-1", "device-1"]);
    await fresh.getPlatformDeviceId();
    expect(bridge.calls).toEqual([{ cmd: "get_platform_device_id", args: { legacyDeviceId: "old-device" } }]);
  });

  it("shapes the stored session on its way to the page and stores with remember on unless told otherwise", async () => {
    const stored = {
      apiBaseUrl: "https://p.example",
      accessToken: "a",
      refreshToken: "r",
      expiresAt: "2030-01-01T00:00:00Z",
      user: { id: "u1", username: "", email: " Mia@Example.com ", displayName: "", status: "active", lockReason: null, forcePasswordChange: false, points: "x", createdAt: "" },
      remember: false,
    };
    bridge = installFakeBridge({ load_platform_session: () => stored, save_platform_session: () => null });
    const session = (await loadStoredPlatformSession())!;
    expect(session.user).toMatchObject({ username: "Mia", displayName: "Mia", points: 0, avatarPreset: "avatar-01" });
    expect(session.remember).toBe(false);
    await commands.savePlatformSession(session);
    await commands.savePlatformSession(null, false);
    expect(bridge.calls.slice(1).map((c) => c.args.remember)).toEqual([true, false]);
    expect(bridge.calls[2].args.session).toBeNull();
  });
});

describe("media commands", () => {
  // jsdom's File cannot read its bytes; the web view's can, as Node's does.
  const file = (name: string, type: string, bytes: number[]) =>
    new NodeFile([new Uint8Array(bytes)], name, { type }) as unknown as File;

  it("send only pasted images, numbering the unnamed ones among images only", async () => {
    bridge = installFakeBridge({ import_clipboard_images: () => [] });
    await commands.importClipboardImages([file("a.pdf", "application/pdf", [1]), file("", "image/png", [137, 80]), file("b.jpg", "image/jpeg", [255])]);
    expect(bridge.calls[0].args.files).toEqual([
      { name: "粘贴图片-1", bytes: [137, 80] },
      { name: "b.jpg", bytes: [255] },
    ]);
    await expect(commands.importClipboardImages([file("a.pdf", "application/pdf", [1])])).resolves.toEqual([]);
    await expect(commands.inspectMedia([])).resolves.toEqual([]);
    expect(bridge.calls).toHaveLength(1);
  });

  it("leave out the optional arguments the caller did not give", async () => {
    bridge = installFakeBridge({ process_reference_image: () => null, generate_canvas_image: () => null });
    const reference = { id: "r", name: "a.png", path: "/a.png", kind: "image", size: 1, alias: null, role: null, editHistory: [], previewRequired: false };
    await commands.processReferenceImage({ reference, prompt: "p", size: "1:1", resolution: "2k", model: undefined });
    await commands.generateCanvasImage({ references: [], prompt: "画", size: "1:1", resolution: "2k", model: "m" });
    expect(Object.keys(bridge.calls[0].args)).toEqual(["reference", "prompt", "size", "resolution"]);
    expect(bridge.calls[1].args).toMatchObject({ archivePrompt: "画", archiveSource: "canvas" });
    expect(bridge.calls[1].args).not.toHaveProperty("modelRecordId");
  });

  it("send the detail-page agent its product photos as still frames the program's record reads", async () => {
    bridge = installFakeBridge({ run_detail_page_agent: () => ({}) });
    const photo = { id: "r", name: "a.png", path: "/a.png", kind: "image", size: 1, alias: "货", role: null, editHistory: [], previewRequired: false };
    await commands.runDetailPageAgent({ images: [photo], productInfo: "杯子", skillPrompt: "s", modelRecordId: null });
    expect(bridge.calls[0].args.request).toMatchObject({ images: [{ path: "/a.png", timestamp: 0 }] });
  });

  it("refuse the operations that need the program when the page runs without it", async () => {
    await expect(commands.readPromptDocuments(["/a.docx"])).rejects.toThrow("浏览器预览暂不支持读取 DOCX、PDF 或 Excel，请使用桌面安装版。");
    await expect(commands.inspectLibraryImport("/old")).rejects.toThrow("作品库导入需要在桌面应用中运行。");
    await expect(
      commands.processReferenceImage({ reference: {} as never, prompt: "", size: "", resolution: "", layerAiAction: "erase" }),
    ).rejects.toThrow("AI 局部编辑和上下文扩图需要在桌面安装版中运行，浏览器预览不会调用生成服务。");
  });
});

describe("events", () => {
  it("hand each payload to the subscriber until it unsubscribes", async () => {
    bridge = installFakeBridge();
    const seen: unknown[] = [];
    const stop = await commands.onImageLibraryChanged((account) => seen.push(account));
    bridge.emit("image-library-changed", "user-1");
    stop();
    bridge.emit("image-library-changed", "user-2");
    expect(seen).toEqual(["user-1"]);
  });
});
