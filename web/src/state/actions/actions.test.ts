import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { deferred, type Deferred } from "../testing/deferred";
import type { AppSettings } from "../../bridge/settingsRecords";
import type { MediaReference, VideoTask } from "../../bridge/workRecords";
import { defaultDraft } from "../draft";
import { normalizeSettings } from "../settings/normalize";
import { commandCalls, startedHarness, toastTexts, type Harness } from "../testing/harness";
import { testSession, testUser } from "../testing/testEnvironment";
import { testTask } from "../testing/tasks";
import { SETTINGS_SAVE_CANCELLED } from "./settings";


const richSession = (points: number) => ({ ...testSession("u1"), user: testUser("u1", { points }) });

function reference(id: string): MediaReference {
  return { id, name: `${id}.png`, path: `/media/${id}.png`, kind: "image", size: 1, alias: null, role: null, editHistory: [], previewRequired: false };
}

let h: Harness;
afterEach(() => {
  h?.stop();
  localStorage.clear();
  vi.restoreAllMocks();
});

describe("submitting a video", () => {
  it("refuses while signed out without a notice", async () => {
    h = await startedHarness({ session: null });
    await expect(h.actions.submit(defaultDraft())).rejects.toThrow("请先登录账号后再提交生成任务。");
    expect(h.state().toasts).toEqual([]);
  });

  it("refuses with the model notice when the pool is empty", async () => {
    h = await startedHarness({ platform: { fetchManagedCatalogue: async () => ({ version: "none", models: [], modelPools: [] }) } });
    await expect(h.actions.submit(defaultDraft())).rejects.toThrow("视频生成模型不可用，请先检查模型池配置。");
    expect(toastTexts(h)).toEqual(["error|提交失败|视频生成模型不可用，请先检查模型池配置。"]);
    expect(commandCalls(h, "submit_video")).toEqual([]);
  });

  it("refuses a model that costs more points than the user has, naming both numbers", async () => {
    h = await startedHarness({ session: richSession(10) });
    await expect(h.actions.submit(defaultDraft())).rejects.toThrow("积分不足：本次需要 12 积分，当前余额 10 积分。");
    expect(toastTexts(h)).toEqual(["error|积分不足|积分不足：本次需要 12 积分，当前余额 10 积分。"]);
  });

  it("keeps the submission active until the last of two overlapping ones ends, with the upload progress", async () => {
    const answers: Deferred<VideoTask>[] = [];
    h = await startedHarness({
      session: richSession(1200),
      commands: {
        submit_video: () => {
          const answer = deferred<VideoTask>();
          answers.push(answer);
          return answer.promise;
        },
      },
    });
    const first = h.actions.submit(defaultDraft());
    const second = h.actions.submit(defaultDraft());
    await vi.waitFor(() => expect(answers).toHaveLength(2));
    const progress = { stage: "uploading", fileName: "a.png", index: 1, total: 1, originalSize: 10, uploadSize: 5, optimized: true };
    h.bridge.emit("vl-upload-progress", progress);
    expect(h.state().submission).toEqual({ active: true, progress });

    answers[0].resolve(testTask("t1", { status: "SUBMITTED" }));
    await first;
    expect(h.state().submission).toEqual({ active: true, progress });
    answers[1].reject("上传失败");
    await expect(second).rejects.toBe("上传失败");
    expect(h.state().submission).toEqual({ active: false, progress: null });
    expect(h.state().tasks.map((task) => [task.id, task.status])).toEqual([["t1", "queued"]]);
    expect(toastTexts(h)).toEqual([
      "success|任务已提交|可以继续创作，Velmora 会在后台跟踪进度。",
      "error|提交失败|上传失败",
    ]);
  });

  it("names the Wan 3.0 reference-to-video model in the draft it sends", async () => {
    h = await startedHarness({
      session: richSession(0),
      platform: {
        fetchManagedCatalogue: async () => ({
          version: "w",
          models: [{ serviceId: "velmora-default-video", modelId: "Wan-3.0-Global-R2V", category: "video" }],
        }),
      },
      commands: { submit_video: () => testTask("w1") },
    });
    await h.actions.submit({ ...defaultDraft(), parameters: { ...defaultDraft().parameters, model: "old" } });
    const sent = commandCalls(h, "submit_video")[0].args.draft as ReturnType<typeof defaultDraft>;
    expect(sent.parameters.model).toBe("Wan-3.0-Global-R2V");
  });
});

describe("stopping a task", () => {
  it("marks it failed at once and stores it", async () => {
    h = await startedHarness({ bundle: { tasks: [testTask("a", { status: "in_progress" })] } });
    await h.actions.stopTask(h.state().tasks[0]);
    expect(h.state().tasks[0]).toMatchObject({ status: "failed", error: "已由用户停止本地跟踪。上游视频接口不支持撤销已提交的任务。" });
    expect(commandCalls(h, "update_task").at(-1)!.args.task).toMatchObject({ id: "a", status: "failed" });
  });
});

describe("saving settings", () => {
  it("refuses after the account switched and saves nothing", async () => {
    const override = deferred<unknown>();
    h = await startedHarness({ platform: { overrideManagedTemplate: () => override.promise as never } });
    const managed = { id: "managed-p", name: "托管", content: "内容", builtin: true, managedCode: "p", managedRevision: 1, userModified: false };
    // The current settings hold a managed template; the user renamed it.
    const current: AppSettings = { ...h.state().settings, promptOptimizationTemplates: [managed] };
    await h.actions.saveSettings(current, { silent: true });
    const saves = commandCalls(h, "save_settings").length;
    const saving = h.actions.saveSettings({ ...current, promptOptimizationTemplates: [{ ...managed, name: " 新名称 " }] });
    await h.actions.logout();
    override.resolve({});
    await expect(saving).rejects.toThrow(SETTINGS_SAVE_CANCELLED);
    expect(commandCalls(h, "save_settings")).toHaveLength(saves);
  });

  it("needs a signed-in, online user to send managed template overrides, and sends them trimmed", async () => {
    const overrides: unknown[][] = [];
    h = await startedHarness({
      platform: { overrideManagedTemplate: async (_s, ...args) => (overrides.push(args), {}) as never },
    });
    const preset = { inputMode: null, id: "managed-i", name: "修图", prompt: "旧", targetNode: "imageEdit", managedCode: "i", managedRevision: 2, userModified: false };
    const current = await h.actions.saveSettings({ ...h.state().settings, imagePromptPresets: [preset] }, { silent: true });
    const edited = { ...current, imagePromptPresets: current.imagePromptPresets.map((p) => (p.managedCode === "i" ? { ...p, prompt: " 新 " } : p)) };

    h.env.setOnline(false);
    await expect(h.actions.saveSettings(edited)).rejects.toThrow("管理员推送模板需要联网登录后才能保存。");
    h.env.setOnline(true);
    await h.actions.saveSettings(edited);
    expect(overrides).toEqual([["i", "修图", "新"]]);
    expect(toastTexts(h)).toContain("success|设置已保存|界面外观与任务偏好已更新。");
  });
});

describe("service keys", () => {
  it("ignores a status refresh that a key action overtook", async () => {
    const statuses = deferred<string[]>();
    h = await startedHarness({
      commands: { service_secret_statuses: () => statuses.promise, store_service_secret: () => true },
    });
    const ownService = { id: "own", name: "自有服务", baseUrl: "https://own.example/v1", protocol: "seedance-video", builtin: false, keyConfigured: false };
    await h.actions.saveSettings(normalizeSettings({ ...h.state().settings, videoApiServices: [ownService], activeVideoApiServiceId: "own" }), { silent: true });

    const refresh = h.actions.refreshServiceKeyStatuses(["own"]);
    await h.actions.saveServiceApiKey("own", "sk-secret");
    statuses.resolve([]); // the older answer says "no key"
    await refresh;
    expect(h.state().settings.videoApiServices.find((s) => s.id === "own")!.keyConfigured).toBe(true);
    expect(toastTexts(h)).toContain("success|服务密钥已安全保存|“自有服务”将独立使用该密钥，密钥不会进入本地数据库。");
    expect(JSON.stringify(commandCalls(h, "save_settings"))).not.toContain("sk-secret");
  });

  it("refuses a key for an unknown service and while signed out", async () => {
    h = await startedHarness();
    await expect(h.actions.saveServiceApiKey("nope", "k")).rejects.toThrow("找不到要保存密钥的 API 服务。");
    await h.actions.logout();
    await expect(h.actions.saveApiKey("seedance", "k")).rejects.toThrow("登录状态已失效，请重新登录。");
  });
});

describe("background jobs", () => {
  it("runs one image job per reference and ignores the result of a stopped one", async () => {
    const results: Deferred<MediaReference>[] = [];
    h = await startedHarness({
      commands: {
        process_reference_image: () => {
          const answer = deferred<MediaReference>();
          results.push(answer);
          return answer.promise;
        },
      },
    });
    const ref = reference("r1");
    h.actions.setDraft({ ...defaultDraft(), references: [ref] });
    expect(h.actions.startImageProcessing(ref, { name: "去背景", prompt: "remove" }, "1:1", "1k")).toBe(true);
    expect(h.actions.startImageProcessing(ref, { name: "去背景", prompt: "remove" }, "1:1", "1k")).toBe(false);
    expect(toastTexts(h).at(-1)).toBe("info|图片正在处理|该素材已有一个后台图像任务，请等待完成。");
    expect(Object.keys(h.state().imageProcessingJobs)).toEqual(["r1"]);

    h.actions.stopImageProcessing(["r1"]);
    expect(h.state().imageProcessingJobs).toEqual({});
    results[0].resolve(reference("r1-processed"));
    await h.settle();
    expect(h.state().draft.references.map((r) => r.id)).toEqual(["r1"]);

    // A new job on the same reference replaces it in the draft when it finishes.
    expect(h.actions.startImageProcessing(ref, { name: "去背景", prompt: "remove" }, "1:1", "1k")).toBe(true);
    results[1].resolve(reference("r1-new"));
    await vi.waitFor(() => expect(h.state().draft.references.map((r) => r.id)).toEqual(["r1-new"]));
    expect(toastTexts(h).at(-1)).toBe("success|图片处理完成|已使用“去背景”替换原素材，可随时撤回。");
    expect(commandCalls(h, "process_reference_image")[1].args).toMatchObject({ prompt: "remove", size: "1:1", resolution: "1k" });
  });

  it("leaves a prompt the user edited during the optimisation untouched", async () => {
    const answer = deferred<string>();
    h = await startedHarness({ commands: { optimize_prompt: () => answer.promise } });
    const template = { id: "t1", name: "电影感", content: "{{prompt}}", builtin: false, managedCode: null, managedRevision: null, userModified: false };
    await h.actions.saveSettings({ ...h.state().settings, promptOptimizationTemplates: [template], defaultPromptOptimizationTemplateId: "t1" }, { silent: true });
    h.actions.setDraft((draft) => ({ ...draft, prompt: "一只猫" }));
    expect(h.actions.startPromptOptimization("t1")).toBe(true);
    expect(h.actions.startPromptOptimization("t1")).toBe(false);
    h.actions.setDraft((draft) => ({ ...draft, prompt: "一只狗" }));
    answer.resolve("电影感的一只猫");
    await vi.waitFor(() => expect(h.state().promptOptimizationJob).toBeNull());
    expect(h.state().draft.prompt).toBe("一只狗");
    expect(toastTexts(h).at(-1)).toBe("info|提示词优化完成|检测到原提示词已被修改，本次结果未覆盖当前内容。");
  });
});

describe("library and notices", () => {
  it("removing a task says whether its files went too", async () => {
    h = await startedHarness({ bundle: { tasks: [testTask("a"), testTask("b")] }, commands: { delete_task: () => null } });
    await h.actions.removeTask("a", false);
    await h.actions.removeTask("b", true);
    expect(h.state().tasks).toEqual([]);
    expect(toastTexts(h)).toEqual(["info|作品已删除|仅删除了作品库记录。", "info|作品已删除|记录和本地文件已删除。"]);
  });

  it("clearing the message centre keeps everything when the inbox cannot be dismissed", async () => {
    h = await startedHarness({
      platform: {
        fetchTemplateMessages: async () => [{ id: "m1", title: "新模板" }],
        dismissTemplateMessages: async () => {
          throw new Error("无法连接 Velmora 账号服务。");
        },
      },
    });
    await vi.waitFor(() => expect(h.state().templateMessages).toHaveLength(1));
    h.actions.notify("info", "提示", "一条");
    await expect(h.actions.clearNotifications()).rejects.toThrow("无法连接");
    expect(h.state().notifications).toHaveLength(1);
    expect(h.state().templateMessages).toHaveLength(1);
  });
});

beforeEach(() => localStorage.clear());
