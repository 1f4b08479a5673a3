// What the page state container reaches outside itself. The page uses the real account client, realtime
// channel and shell; tests replace single members.

import { sendNotification } from "../bridge/shell";
import { isDesktop } from "../bridge/ipc";
import * as account from "../platform/account";
import * as content from "../platform/content";
import { sendOfflineNotice } from "../platform/offline";
import { connectPlatformRealtime } from "../platform/realtime";
import { loadStoredPlatformSession, storePlatformSession } from "../platform/session";
import { browserOnline } from "./appState";
import { clientErrorReporter, type ClientErrorReporter } from "./errorReports/reporter";

export const platformClient = {
  loadStoredSession: loadStoredPlatformSession,
  storeSession: storePlatformSession,
  refreshSession: account.refreshPlatformSession,
  fetchCurrentUser: account.fetchCurrentUser,
  signOut: account.signOut,
  signInWithPassword: account.signInWithPassword,
  signInWithEmailCode: account.signInWithEmailCode,
  register: account.register,
  requestEmailCode: account.requestEmailCode,
  resetPassword: account.resetPassword,
  changePassword: account.changePassword,
  requestEmailBindingCode: account.requestEmailBindingCode,
  bindEmail: account.bindEmail,
  updateAvatar: account.updateAvatar,
  fetchManagedCatalogue: content.fetchDefaultProviderCatalog,
  fetchManagedTemplates: content.fetchManagedTemplates,
  overrideManagedTemplate: content.overrideManagedTemplate,
  fetchTemplateMessages: content.fetchTemplateMessages,
  dismissTemplateMessages: content.dismissTemplateMessages,
  fetchTemplateMessage: content.fetchTemplateMessage,
  markTemplateMessageRead: content.markTemplateMessageRead,
  markTemplateMessageCopied: content.markTemplateMessageCopied,
  sendOfflineNotice,
  connectRealtime: connectPlatformRealtime,
};

export type PlatformClient = typeof platformClient;

export interface AppEnvironment {
  platform: PlatformClient;
  online(): boolean;
  // The target of the window events the container listens to and raises.
  window: Window;
  reporter: ClientErrorReporter;
  // A desktop notification; inside the program only, failures ignored.
  desktopNotify(title: string, body: string): void;
  randomId(): string;
  now(): Date;
}

export function browserEnvironment(): AppEnvironment {
  return {
    platform: platformClient,
    online: browserOnline,
    window,
    reporter: clientErrorReporter,
    desktopNotify: (title, body) => {
      if (isDesktop()) sendNotification(title, body).catch(() => undefined);
    },
    randomId: () => crypto.randomUUID(),
    now: () => new Date(),
  };
}
