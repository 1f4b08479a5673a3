// The account's tasks, prompt templates and media templates.

import { importLibraryRecords as importLibraryRecordsCommand } from "../../bridge/commands/media";
import { deleteMediaTemplate, saveMediaTemplate as saveMediaTemplateCommand } from "../../bridge/commands/projects";
import { deleteTask, deleteTemplate, saveTemplate as saveTemplateCommand, updateTask } from "../../bridge/commands/video";
import type { LibraryImportResult, MediaReference, PromptTemplate, VideoTask } from "../../bridge/workRecords";
import type { AppRuntime } from "../runtime";
import { canonicalTask, withImportedTasks, withReplacedTasks } from "../taskList";

export function libraryActions(rt: AppRuntime) {
  return {
    patchTask: async (task: VideoTask): Promise<void> => {
      await updateTask(task);
      rt.store.set((s) => ({ tasks: withReplacedTasks(s.tasks, [task]) }));
    },

    importLibraryRecords: async (path: string): Promise<LibraryImportResult> => {
      const userId = rt.userId();
      const result = await importLibraryRecordsCommand(path);
      const imported = { ...result, tasks: result.tasks.map(canonicalTask) };
      if (rt.userId() === userId) rt.store.set((s) => ({ tasks: withImportedTasks(s.tasks, imported.tasks) }));
      return imported;
    },

    removeTask: async (id: string, deleteFiles: boolean): Promise<void> => {
      await deleteTask(id, deleteFiles);
      rt.store.set((s) => ({ tasks: s.tasks.filter((task) => task.id !== id) }));
      rt.notify("info", "作品已删除", deleteFiles ? "记录和本地文件已删除。" : "仅删除了作品库记录。");
    },

    saveTemplate: async (template: PromptTemplate): Promise<void> => {
      await saveTemplateCommand(template);
      rt.store.set((s) => ({
        templates: s.templates.some((entry) => entry.id === template.id)
          ? s.templates.map((entry) => (entry.id === template.id ? template : entry))
          : [template, ...s.templates],
      }));
      rt.notify("success", "模板已保存", `“${template.name}”已加入提示词模板。`);
    },

    removeTemplate: async (id: string): Promise<void> => {
      await deleteTemplate(id);
      rt.store.set((s) => ({ templates: s.templates.filter((entry) => entry.id !== id) }));
      rt.notify("info", "模板已删除", "该提示词模板已从当前设备移除。");
    },

    saveMediaTemplate: async (reference: MediaReference, name?: string) => {
      const template = await saveMediaTemplateCommand(reference, name);
      rt.store.set((s) => ({
        mediaTemplates: [template, ...s.mediaTemplates.filter((entry) => entry.id !== template.id)],
      }));
      rt.notify("success", "素材模板已保存", `“${template.name}”已加入素材库。`);
      return template;
    },

    removeMediaTemplate: async (id: string): Promise<void> => {
      await deleteMediaTemplate(id);
      rt.store.set((s) => ({ mediaTemplates: s.mediaTemplates.filter((entry) => entry.id !== id) }));
      rt.notify("info", "素材模板已删除", "该图片已从素材库移除。当前创作中的素材不会受影响。");
    },
  };
}
