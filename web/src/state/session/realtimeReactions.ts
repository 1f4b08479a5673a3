// What the container does with the platform's realtime messages.

import type { RealtimeCallbacks } from "../../platform/realtime";
import { connectionOf } from "../appState";
import type { AppRuntime } from "../runtime";
import { SESSION_INVALIDATED_NOTICE, SESSION_REPLACED_NOTICE } from "../runtime";

export const UPDATE_PUBLISHED_EVENT = "velmora:update-published";

export interface RealtimeHooks {
  reloadCatalogue(): void;
  syncManagedTemplates(): Promise<boolean>;
  loadInbox(): void;
  syncOfflineResults(): void;
}

export function realtimeReactions(rt: AppRuntime, userId: string, hooks: RealtimeHooks): RealtimeCallbacks {
  const forThisUser = () => rt.userId() === userId;
  return {
    onUserChanged: (user) => {
      const session = rt.session();
      if (!session || !forThisUser()) return;
      const updated = { ...session, user };
      rt.env.platform
        .storeSession(updated, updated.remember !== false)
        .catch((error) => console.warn("Unable to store the updated account:", error));
      rt.setSession(updated);
      hooks.reloadCatalogue();
    },
    // The channel opening shows the platform answers, but a channel that opened late must not override the
    // browser's word that the machine has since gone offline.
    onOpen: () => {
      if (forThisUser()) rt.setAccount({ connection: connectionOf(rt.env.online()) });
    },
    onTemplatesChanged: () => {
      void hooks.syncManagedTemplates().then((applied) => {
        if (applied) rt.notify("info", "模板已同步", "管理员分配的提示词模板已更新到当前设备。");
      });
    },
    onSessionReplaced: () => {
      if (forThisUser()) rt.endSession(SESSION_REPLACED_NOTICE);
    },
    onSessionInvalidated: () => {
      if (forThisUser()) rt.endSession(SESSION_INVALIDATED_NOTICE);
    },
    onTemplateMessagesChanged: () => hooks.loadInbox(),
    onOfflineResultReady: () => hooks.syncOfflineResults(),
    onReleasePublished: ({ version, platform, arch }) => {
      rt.env.window.dispatchEvent(new CustomEvent(UPDATE_PUBLISHED_EVENT, { detail: { version, platform, arch } }));
    },
    onCatalogueChanged: () => hooks.reloadCatalogue(),
  };
}
