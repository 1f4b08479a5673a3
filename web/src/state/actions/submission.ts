// Submitting a video draft and stopping to follow a task.

import { onUploadProgress } from "../../bridge/commands/events";
import { submitVideo, updateTask } from "../../bridge/commands/video";
import type { Unlisten } from "../../bridge/ipc";
import type { GenerationDraft, VideoTask } from "../../bridge/workRecords";
import { errorText } from "../../lib/errorText";
import { stoppedTask } from "../loops/taskPolling";
import type { Tone } from "../notices/noticeLists";
import type { AppRuntime } from "../runtime";
import { canonicalTask, withReplacedTasks, withTaskFirst } from "../taskList";
import { isWan3ReferenceModel, resolveVideoModel } from "../videoModel";

export const SIGN_IN_TO_SUBMIT = "请先登录账号后再提交生成任务。";
const SUBMIT_FAILED = "提交失败";

export function missingKeyMessage(serviceName: string | null | undefined, fallback: string): string {
  return `请先为“${serviceName || fallback}”保存 API Key。`;
}

export function insufficientPointsMessage(cost: number, points: number): string {
  return `积分不足：本次需要 ${cost} 积分，当前余额 ${points.toLocaleString("zh-CN")} 积分。`;
}

export interface SubmitOptions {
  // Checks of the calling view that take time (reading media files, say): they run while the submission
  // already shows as active, and their failure fails the submission.
  prepare?: (draft: GenerationDraft) => Promise<void>;
}

export function submissionActions(rt: AppRuntime) {
  // The check's own notice, with its text as the failure.
  const refuse = (tone: Tone, title: string, message: string): never => {
    rt.notify(tone, title, message);
    throw new Error(message);
  };

  const endSubmission = () => {
    rt.runningSubmissions = Math.max(0, rt.runningSubmissions - 1);
    rt.store.set((s) => ({
      submission: rt.runningSubmissions > 0 ? s.submission : { active: false, progress: null },
    }));
  };

  return {
    submit: async (draft: GenerationDraft, options: SubmitOptions = {}): Promise<VideoTask> => {
      const userId = rt.userId();
      if (!userId) throw new Error(SIGN_IN_TO_SUBMIT);
      const settings = rt.state().settings;
      const model = resolveVideoModel(settings, draft.parameters);
      if (!model) return refuse("error", SUBMIT_FAILED, "视频生成模型不可用，请先检查模型池配置。");
      if (!model.keyConfigured) return refuse("info", "服务密钥未配置", missingKeyMessage(model.serviceName, "当前视频服务"));
      if (settings.providerMode === "default" && model.pointsCost !== null) {
        const points = rt.session()?.user.points ?? 0;
        if (points < model.pointsCost) refuse("error", "积分不足", insufficientPointsMessage(model.pointsCost, points));
      }

      rt.runningSubmissions += 1;
      rt.store.set((s) => ({ submission: { active: true, progress: s.submission.progress } }));
      let stopListening: Unlisten = () => undefined;
      try {
        stopListening = await onUploadProgress((progress) =>
          rt.store.set((s) => ({ submission: { ...s.submission, progress } })),
        );
        const sent = isWan3ReferenceModel(model.modelId)
          ? { ...draft, parameters: { ...draft.parameters, model: model.modelId } }
          : draft;
        await options.prepare?.(sent);
        const task = canonicalTask(await submitVideo(sent));
        if (rt.userId() === userId) {
          rt.store.set((s) => ({ tasks: withTaskFirst(s.tasks, task) }));
          rt.notify("success", "任务已提交", "可以继续创作，Velmora 会在后台跟踪进度。");
        }
        return task;
      } catch (error) {
        rt.notify("error", SUBMIT_FAILED, errorText(error));
        throw error;
      } finally {
        stopListening();
        endSubmission();
      }
    },

    // Only the local tracking stops; the provider offers no way to cancel a submitted task.
    stopTask: async (task: VideoTask): Promise<void> => {
      rt.stoppedTasks.add(task.id);
      const stopped = stoppedTask(task, rt.env.now());
      rt.store.set((s) => ({ tasks: withReplacedTasks(s.tasks, [stopped]) }));
      await updateTask(stopped);
    },
  };
}
