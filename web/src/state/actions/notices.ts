// Notices, the message centre and the platform's template inbox.

import type { JsonObject } from "../../bridge/workRecords";
import { errorText } from "../../lib/errorText";
import { allRead, withoutIds, type Tone } from "../notices/noticeLists";
import type { AppRuntime } from "../runtime";
import { textOf } from "../../lib/text";
import { loadTemplateInbox } from "../sync/managedContent";

export const ACCOUNT_SWITCHED_RETRY = "账号已切换，请在当前账号重试。";

function stringList(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((id): id is string => typeof id === "string") : [];
}

export function noticeActions(rt: AppRuntime) {
  const platform = () => rt.env.platform;

  const updateMessage = (id: string, changes: Record<string, string>) =>
    rt.store.set((s) => ({
      templateMessages: s.templateMessages.map((message) => (message.id === id ? { ...message, ...changes } : message)),
    }));

  const timeFrom = (answer: JsonObject | null | undefined, key: string) =>
    textOf(answer?.[key]) || rt.env.now().toISOString();

  // Without ids every message is dismissed.
  const dismissTemplateMessages = async (ids?: readonly string[]): Promise<void> => {
    const userId = rt.userId();
    const answer = await rt.authenticated((session) => {
      if (rt.userId() !== userId) throw new Error(ACCOUNT_SWITCHED_RETRY);
      return platform().dismissTemplateMessages(session, ids ? [...ids] : undefined);
    });
    if (rt.userId() !== userId) return;
    rt.inboxGeneration += 1;
    const gone = [...(ids ?? []), ...stringList(answer?.messageIds)];
    rt.store.set((s) => ({ templateMessages: withoutIds(s.templateMessages, gone) }));
    loadTemplateInbox(rt).catch((error) => console.warn("Unable to reload template messages:", errorText(error)));
  };

  return {
    notify: (tone: Tone, title: string, message: string): void => rt.notify(tone, title, message),

    dismissToast: (id: string): void => rt.dismissToast(id),

    markNotificationsRead: (): void => rt.store.set((s) => ({ notifications: allRead(s.notifications) })),

    // The inbox goes first: if it cannot be dismissed, nothing is cleared.
    clearNotifications: async (): Promise<void> => {
      const present = rt.state().notifications.map((entry) => entry.id);
      if (rt.state().templateMessages.length > 0) await dismissTemplateMessages();
      rt.store.set((s) => ({ notifications: withoutIds(s.notifications, present) }));
    },

    dismissTemplateMessages,

    openTemplateMessage: async (id: string): Promise<JsonObject> => {
      const userId = rt.userId();
      const { detail, read } = await rt.authenticated(async (session) => ({
        detail: await platform().fetchTemplateMessage(session, id),
        read: await platform().markTemplateMessageRead(session, id),
      }));
      const readAt = timeFrom(read, "readAt");
      if (rt.userId() === userId) updateMessage(id, { readAt });
      return { ...detail, readAt };
    },

    markTemplateMessageCopied: async (id: string): Promise<void> => {
      const userId = rt.userId();
      const answer = await rt.authenticated((session) => platform().markTemplateMessageCopied(session, id));
      const copiedAt = timeFrom(answer, "copiedAt");
      if (rt.userId() === userId) updateMessage(id, { readAt: timeFrom(answer, "readAt"), copiedAt });
    },
  };
}
