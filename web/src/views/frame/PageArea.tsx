// The page area: the one view of the current page. Pages whose views are not part of this build stay empty.
// The heavy views (the canvas with its drawing library, the two editors, the settings) are scripts of their own:
// the first script stays small, so the window shows sooner, and they are fetched once the first page has painted.

import { lazy, Suspense, useEffect } from "react";
import { CreatePage } from "../create/CreatePage";
import { TasksPage } from "../tasks/TasksPage";
import { TemplatesPage } from "../templates/PromptTemplatesView";
import { WorksLibraryPage } from "../library/WorksLibraryPage";

const loadCanvas = () => import("../canvas/CanvasPage");
const loadVideoEditor = () => import("../videoEditor/VideoEditorPage");
const loadLayerEditor = () => import("../layerEditor/LayerEditorPage");
const loadSettings = () => import("../settings/SettingsPage");

const CanvasPage = lazy(() => loadCanvas().then((view) => ({ default: view.CanvasPage })));
const VideoEditorPage = lazy(() => loadVideoEditor().then((view) => ({ default: view.VideoEditorPage })));
const LayerEditorPage = lazy(() => loadLayerEditor().then((view) => ({ default: view.LayerEditorPage })));
const SettingsPage = lazy(() => loadSettings().then((view) => ({ default: view.SettingsPage })));

// After the first paint, when the page is idle, so the fetching never competes with what the user first sees.
function usePrefetchedViews() {
  useEffect(() => {
    const prefetch = () => {
      // A view that fails to arrive here fails again, and is reported, when it is opened.
      for (const load of [loadCanvas, loadSettings, loadVideoEditor, loadLayerEditor]) load().catch(() => undefined);
    };
    const timer = setTimeout(prefetch, 0);
    return () => clearTimeout(timer);
  }, []);
}

function pageView(page: string) {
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

export function PageArea({ page }: { page: string }) {
  usePrefetchedViews();
  return <Suspense fallback={<section className="vl-page-empty" data-page={page} aria-busy="true" />}>{pageView(page)}</Suspense>;
}
