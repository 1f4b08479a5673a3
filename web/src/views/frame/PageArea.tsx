// The page area: the one view of the current page. Pages whose views are not part of this build stay empty.

import { CreatePage } from "../create/CreatePage";
import { SettingsPage } from "../settings/SettingsPage";
import { TasksPage } from "../tasks/TasksPage";
import { TemplatesPage } from "../templates/PromptTemplatesView";
import { WorksLibraryPage } from "../library/WorksLibraryPage";
import { CanvasPage } from "../canvas/CanvasPage";
import { VideoEditorPage } from "../videoEditor/VideoEditorPage";
import { LayerEditorPage } from "../layerEditor/LayerEditorPage";

export function PageArea({ page }: { page: string }) {
  switch (page) {
    case "create":
      return <CreatePage />;
    case "tasks":
      return <TasksPage />;
    case "templates":
      return <TemplatesPage />;
    case "canvas":
      return <CanvasPage />;
    case "editor":
      return <VideoEditorPage />;
    case "layerEditor":
      return <LayerEditorPage />;
    case "library":
      return <WorksLibraryPage />;
    case "settings":
      return <SettingsPage />;
    default:
      return <section className="vl-page-empty" data-page={page} aria-label={page} />;
  }
}
