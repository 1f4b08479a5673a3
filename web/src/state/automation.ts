// Test builds driven by WebDriver let the end-to-end tests act through the state container the way the views
// do and read what it holds. Absent from release builds; inert unless the web view is under automation. The
// snapshot leaves the session's tokens out.

import type { CanvasStore } from "./canvas/canvasStore";
import type { AppController } from "./controller";
import type { LoginRequest } from "./actions/account";
import type { Tone } from "./notices/noticeLists";

declare global {
  interface Window {
    __velmoraPageState?: object;
  }
}

export function automationAllowed(): boolean {
  return import.meta.env.VITE_TEST_HOOKS === "1" && typeof navigator !== "undefined" && navigator.webdriver === true;
}

export function exposeForAutomation(controller: AppController, canvas: CanvasStore): void {
  if (!automationAllowed()) return;
  Object.defineProperty(window, "__velmoraPageState", {
    configurable: true,
    value: Object.freeze({
      snapshot: () => {
        const state = controller.getState();
        return {
          ready: state.ready,
          loading: state.account.loading,
          userId: state.account.session?.user.id ?? null,
          page: state.page,
          tasks: state.tasks.map(({ id, title, status }) => ({ id, title, status })),
          toasts: state.toasts,
          draftReferences: state.draft.references.map(({ id, name, path }) => ({ id, name, path })),
        };
      },
      login: (request: LoginRequest) => controller.actions.login(request),
      setPage: (page: string) => controller.actions.setPage(page),
      notify: (tone: Tone, title: string, message: string) => controller.actions.notify(tone, title, message),
      // A run's answer as runs write it: the node's fields set on the project the run started on.
      canvasAnswer: (projectId: string, nodeId: string, fields: Record<string, unknown>) =>
        canvas.runTarget(projectId).write((project) => ({
          ...project,
          nodes: project.nodes.map((node) => (node.id === nodeId ? { ...node, ...fields } : node)),
        })),
    }),
  });
}
