// The create page in the real state container: the pre-check's notice, a submission with its live progress and
// the draft cleared after it, and the prompt optimisation writing its answer into the draft.
import { act } from "react";
import { afterEach, describe, expect, it } from "vitest";
import type { AppSettings } from "../../bridge/settingsRecords";
import type { GenerationDraft } from "../../bridge/workRecords";
import { deferred } from "../../state/testing/deferred";
import { testTask } from "../../state/testing/tasks";
import { toastTexts } from "../../state/testing/harness";
import { normalizeServiceSettings } from "../../state/settings/services";
import { profile, record, settingsWith } from "../../state/settings/testing/fixtures";
import { buttonNamed, click, renderPage, typeInto, type RenderedPage } from "../settings/testing/renderPage";
import { CreatePage } from "./CreatePage";

let page: RenderedPage | undefined;
afterEach(() => {
  page?.unmount();
  page = undefined;
  localStorage.clear();
});

// The user's own video and chat services, both with keys, one model each in the pools.
function customSettings(): AppSettings {
  return normalizeServiceSettings(
    settingsWith({
      providerMode: "custom",
      videoApiServices: [profile("vid", "seedance-video", { keyConfigured: true })],
      activeVideoApiServiceId: "vid",
      promptApiServices: [profile("chat", "openai-chat", { keyConfigured: true })],
      activePromptApiServiceId: "chat",
      modelLibrary: [
        record("video", "vid", "seedance-2.0-fast-multi", { capabilities: ["video-generation"] }),
        record("text", "chat", "gpt-opt", { capabilities: ["chat"] }),
      ],
      modelPools: [
        { featureId: "video.generate", modelIds: ["video:vid:seedance-2.0-fast-multi"], defaultModelId: "video:vid:seedance-2.0-fast-multi" },
        { featureId: "text.optimize.video", modelIds: ["text:chat:gpt-opt"], defaultModelId: "text:chat:gpt-opt" },
      ],
      promptOptimizationTemplates: [{ id: "tpl", name: "电影感", content: "更电影感", builtin: false, managedCode: null, managedRevision: null, userModified: false }],
      defaultPromptOptimizationTemplateId: "tpl",
    }),
  );
}

async function open(commands: Record<string, (args: Record<string, unknown>) => unknown> = {}) {
  page = await renderPage(<CreatePage />, {
    bundle: { settings: customSettings() },
    commands: { service_secret_statuses: () => ["vid", "chat"], ...commands },
  });
  await page.flush();
  return page;
}

const promptField = (root: ParentNode) => root.querySelector<HTMLTextAreaElement>('textarea[aria-label="视频描述"]')!;

describe("CreatePage", () => {
  it("shows the pre-check's reason under the prompt and as the notice of a press", async () => {
    const { container, harness } = await open();
    expect(container.querySelector(".vl-create__hint")!.textContent).toBe("请输入视频描述");
    await click(buttonNamed(container, "开始生成"));
    expect(toastTexts(harness)).toEqual(["info|还差一步|请输入视频描述"]);
    expect(harness.bridge.commands()).not.toContain("submit_video");
  });

  it("submits the draft, shows the upload progress while it runs, and keeps only the parameters afterwards", async () => {
    const answer = deferred<unknown>();
    const { container, harness, flush } = await open({ submit_video: () => answer.promise });
    await typeInto(container.querySelector<HTMLInputElement>('input[aria-label="作品标题"]')!, "海边");
    await typeInto(promptField(container), "日落时的海浪");
    await click(buttonNamed(container, "开始生成"));
    await flush();
    const sent = harness.bridge.calls.find((call) => call.cmd === "submit_video")!.args.draft as GenerationDraft;
    expect(sent).toMatchObject({ title: "海边", prompt: "日落时的海浪", parameters: { mode: "t2v", modelRecordId: "video:vid:seedance-2.0-fast-multi" } });

    await act(async () =>
      harness.bridge.emit("vl-upload-progress", { stage: "uploading", fileName: "a.png", index: 1, total: 2, originalSize: 2_097_152, uploadSize: 524_288, optimized: true }),
    );
    const button = container.querySelector<HTMLButtonElement>(".vl-create__generate")!;
    expect([button.textContent, button.disabled]).toEqual(["正在上传素材 1/2", true]);
    expect(container.querySelector('[aria-label="上传进度"]')!.textContent).toBe("a.png2.0 MB → 512 KB · 原图未修改 · 可切换页面");

    answer.resolve(testTask("new", { status: "queued", title: "海边" }));
    await flush();
    expect([button.textContent, button.disabled]).toEqual(["开始生成", false]);
    expect(harness.state().tasks.map((task) => task.id)).toEqual(["new"]);
    expect(harness.state().draft).toMatchObject({ title: "", prompt: "", references: [], parameters: { modelRecordId: "video:vid:seedance-2.0-fast-multi" } });
    expect(toastTexts(harness)).toContain("success|任务已提交|可以继续创作，Velmora 会在后台跟踪进度。");
  });

  it("optimises the prompt with the chosen template, read-only while it runs", async () => {
    const answer = deferred<string>();
    const { container, harness, flush } = await open({ optimize_prompt: () => answer.promise });
    await typeInto(promptField(container), "海浪");
    await click(buttonNamed(container, "智能优化"));
    await click(buttonNamed(container, "电影感"));
    expect(harness.bridge.calls.find((call) => call.cmd === "optimize_prompt")!.args).toMatchObject({
      prompt: "海浪",
      templateContent: "更电影感",
      modelRecordId: "text:chat:gpt-opt",
      optimizationKind: "video",
    });
    expect(promptField(container).readOnly).toBe(true);
    expect(container.textContent).toContain("正在优化 · 电影感");
    answer.resolve("金色夕阳下翻涌的海浪");
    await flush();
    expect(promptField(container).value).toBe("金色夕阳下翻涌的海浪");
    expect(promptField(container).readOnly).toBe(false);
  });
});
