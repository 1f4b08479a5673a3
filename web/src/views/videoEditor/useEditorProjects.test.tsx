// The editor's projects over the program's commands on a fake bridge.
import { act } from "react";
import { afterEach, expect, it } from "vitest";
import { deferred } from "../../state/testing/deferred";
import { renderPage, type RenderedPage } from "../settings/testing/renderPage";
import { useEditorProjects } from "./useEditorProjects";

let page: RenderedPage | undefined;
afterEach(() => {
  page?.unmount();
  page = undefined;
});

type Projects = ReturnType<typeof useEditorProjects>;

function Editor({ onRender }: { onRender: (projects: Projects) => void }) {
  onRender(useEditorProjects());
  return null;
}

// An edit made while the autosave sends the project must reach the program with the next save.
it("sends an edit made while a save was under way with the next save", async () => {
  const held = deferred<void>();
  const saved: string[] = [];
  const shown: { projects?: Projects } = {};
  page = await renderPage(<Editor onRender={(projects) => (shown.projects = projects)} />, {
    commands: {
      load_video_edit_projects: () => [],
      save_video_edit_project: async (args: Record<string, unknown>) => {
        const project = args.project as { name: string };
        saved.push(project.name);
        if (saved.length === 1) await held.promise;
        return project;
      },
    },
  });
  await page.flush();
  await act(async () => shown.projects!.change((project) => ({ ...project, name: "第一版" })));
  let first: Promise<void> | undefined;
  await act(async () => {
    first = shown.projects!.saveNow();
  });
  await act(async () => shown.projects!.change((project) => ({ ...project, name: "第二版" })));
  await act(async () => {
    held.resolve();
    await first;
  });
  expect(shown.projects!.saveState).toBe("等待自动保存");
  await act(async () => shown.projects!.saveNow());
  expect(saved).toEqual(["第一版", "第二版"]);
  expect(shown.projects!.saveState).toBe("已保存");
});
