// One storyboard run, from the button or from a group run: the checks, the backend call, and the frames docked
// beside the node. Answers why it did not finish, or null once its frames are on the board.

import { generateStoryboardImages } from "../../../../bridge/commands/images";
import type { AppSettings } from "../../../../bridge/settingsRecords";
import { errorText } from "../../../../lib/errorText";
import type { Tone } from "../../../../state/notices/noticeLists";
import { featureBinding } from "../../../../state/settings/pools";
import { repeatableIds, replaceNodeIn, type BoardAccess } from "../boardAccess";
import { runMarks, STOPPED_RUN } from "../runMarks";
import { doneNotice, planStoryboard, withStoryboardFrames, type StoryboardModel } from "./storyboardRun";

export const STORYBOARD_FEATURE = "image.storyboard";

export interface StoryboardRunContext {
  board: BoardAccess;
  settings: AppSettings;
  notify(tone: Tone, title: string, message: string): void;
}

export function storyboardModel(settings: AppSettings, recordId: string | undefined): StoryboardModel | null {
  const binding = featureBinding(settings, STORYBOARD_FEATURE, recordId);
  return binding ? { recordId: binding.recordId, modelId: binding.modelId, hasKey: binding.keyConfigured } : null;
}

export function chooseStoryboard(board: BoardAccess, nodeId: string, change: Record<string, unknown>) {
  board.change((current) => replaceNodeIn(current, nodeId, (entry) => ({ ...entry, storyboard: { ...(entry.storyboard ?? {}), ...change } })));
}

export async function runStoryboard(nodeId: string, { board, settings, notify }: StoryboardRunContext): Promise<string | null> {
  if (runMarks.isRunning(nodeId)) {
    notify("info", "分镜图正在生成", "当前分镜任务仍在后台运行，请稍候。");
    return "分镜图正在生成";
  }
  const current = board.project();
  const self = current.nodes.find((entry) => entry.id === nodeId);
  if (!self) return "节点已不存在";
  const decision = planStoryboard(
    current,
    self,
    { list: settings.storyboardPromptTemplates, defaultId: settings.defaultStoryboardPromptTemplateId },
    (recordId) => storyboardModel(settings, recordId),
  );
  if (!decision.ok) {
    notify("info", decision.notice.title, decision.notice.message);
    return decision.notice.message;
  }
  const { plan } = decision;
  const token = runMarks.start(nodeId);
  if (plan.choices.modelRecordId !== plan.model.recordId) chooseStoryboard(board, nodeId, { modelRecordId: plan.model.recordId });
  notify("info", "分镜图已转入后台", `正在并行生成 ${plan.choices.count} 张分镜图；切换页面不会打断任务。`);
  try {
    const result = await generateStoryboardImages({
      references: plan.images,
      prompt: plan.script,
      count: plan.choices.count,
      size: plan.choices.size,
      resolution: plan.choices.resolution,
      model: plan.model.modelId,
      modelRecordId: plan.model.recordId,
    });
    // A stopped run leaves no trace.
    if (!runMarks.isCurrent(nodeId, token)) return STOPPED_RUN.title;
    let created: string | null = null;
    const ids = repeatableIds();
    const now = new Date().toISOString();
    board.run.write((latest) => {
      const id = ids();
      const placed = withStoryboardFrames(latest, nodeId, result.images, { node: id(), link: id(), now });
      created = placed.created;
      return placed.project;
    });
    if (created) board.select(created);
    const notice = doneNotice(result.images.length, result.failures.length);
    notify(notice.tone, notice.title, notice.message);
    return null;
  } catch (failure) {
    if (runMarks.isCurrent(nodeId, token)) notify("error", "分镜图生成失败", errorText(failure));
    return errorText(failure);
  } finally {
    runMarks.finish(nodeId, token);
  }
}
