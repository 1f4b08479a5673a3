// The message centre of the top bar: the running work, the administrator's template messages and every notice
// the page showed.

import { AlertCircle, Bell, CheckCircle2, Info, KeyRound, Loader2, UploadCloud, X } from "lucide-react";
import { useRef, useState } from "react";
import type { JsonObject } from "../../bridge/workRecords";
import { useApp } from "../../state/AppProvider";
import { errorText } from "../../lib/errorText";
import type { Tone } from "../../state/notices/noticeLists";
import { hasServiceKey } from "../../state/settings/lookup";
import { isActiveTask } from "../../state/taskList";
import {
  badgeText,
  messageCentreLabel,
  messageName,
  messageSummary,
  messageTime,
  templateKindLabel,
  unreadCount,
} from "./messageCentre";
import { SETTINGS_PAGE } from "./navigation";
import { useFormAction } from "../../ui/formParts";
import { TemplateMessageDialog } from "./TemplateMessageDialog";
import { useDismissal } from "./useDismissal";
import "./panels.css";

const TONE_ICONS: Record<Tone, typeof Info> = { success: CheckCircle2, error: AlertCircle, info: Info };

export function MessageCentre() {
  const app = useApp();
  const { notifications, templateMessages, tasks, submission, settings, setPage, notify } = app;
  const [open, setOpen] = useState(false);
  const clearing = useFormAction();
  const [opening, setOpening] = useState(false);
  const [shownMessage, setShownMessage] = useState<JsonObject | null>(null);
  const area = useRef<HTMLDivElement>(null);
  useDismissal(open, area, () => setOpen(false), { escape: true });

  const running = tasks.filter(isActiveTask).length;
  const videoKeyMissing = !hasServiceKey(settings, settings.activeVideoApiServiceId);
  const statusShown = submission.active || running > 0 || videoKeyMissing;
  const unread = unreadCount(notifications, templateMessages);
  const badge = badgeText(unread, statusShown);
  const busy = clearing.running || opening;
  const empty = notifications.length === 0 && templateMessages.length === 0;

  const toggle = () => {
    if (!open) app.markNotificationsRead();
    setOpen(!open);
  };

  const openMessage = async (id: string) => {
    setOpening(true);
    try {
      const detail = await app.openTemplateMessage(id);
      setOpen(false);
      setShownMessage(detail);
    } catch (error) {
      notify("error", "无法打开模板消息", errorText(error));
    } finally {
      setOpening(false);
    }
  };

  const go = (page: string) => {
    setPage(page);
    setOpen(false);
  };

  return (
    <div className="vl-message-centre" ref={area}>
      <button type="button" className="vl-topbar__icon-button" aria-label={messageCentreLabel(unread)} title={messageCentreLabel(unread)} aria-expanded={open} onClick={toggle}>
        <Bell size={17} aria-hidden="true" />
        {badge === null ? null : <span className={"vl-badge" + (badge === "" ? " vl-badge--dot" : "")}>{badge}</span>}
      </button>
      {open ? (
        <section className="vl-message-panel" aria-label="消息中心">
          <header className="vl-message-panel__head">
            <div>
              <strong>消息中心</strong>
              <span>模板消息与运行结果</span>
            </div>
            {empty ? null : (
              <button type="button" className="vl-button vl-button--quiet" title="清空模板消息和运行结果，已保存的模板不受影响" disabled={busy} onClick={() => void clearing.run(app.clearNotifications)}>
                {clearing.running ? "清理中…" : "清空"}
              </button>
            )}
          </header>
          <div className="vl-message-panel__body">
            {clearing.error ? <p className="vl-message-panel__error">清理失败，请重试：{clearing.error}</p> : null}
            {submission.active ? (
              <div className="vl-message vl-message--status">
                <UploadCloud size={16} aria-hidden="true" />
                <div>
                  <strong>任务正在提交</strong>
                  <p>参考素材上传和任务创建会在后台继续进行。</p>
                </div>
              </div>
            ) : null}
            {running > 0 ? (
              <button type="button" className="vl-message vl-message--status" onClick={() => go("tasks")}>
                <Loader2 className="vl-spin" size={16} aria-hidden="true" />
                <div>
                  <strong>{running} 个任务正在运行</strong>
                  <p>点击查看生成进度。</p>
                </div>
              </button>
            ) : null}
            {videoKeyMissing ? (
              <button type="button" className="vl-message vl-message--status" onClick={() => go(SETTINGS_PAGE)}>
                <KeyRound size={16} aria-hidden="true" />
                <div>
                  <strong>当前视频服务尚未配置密钥</strong>
                  <p>点击进入设置并为该服务保存 API Key。</p>
                </div>
              </button>
            ) : null}
            {templateMessages.map((message) => {
              const name = messageName(message);
              return (
                <div key={message.id} className="vl-message vl-message--template">
                  <button type="button" className="vl-message__open" disabled={busy} onClick={() => void openMessage(message.id)}>
                    <span className="vl-message__line">
                      <strong>{name}</strong>
                      <time>{messageTime(message.createdAt)}</time>
                    </span>
                    <span className="vl-message__kind">{templateKindLabel(message.kind)}</span>
                    <p>{messageSummary(message)}</p>
                    {message.readAt ? null : <span className="vl-message__unread" aria-label="未读" />}
                  </button>
                  <button
                    type="button"
                    className="vl-message__clear"
                    aria-label={`清理模板消息：${name}`}
                    title="清理这条消息，已保存的模板不受影响"
                    disabled={busy}
                    onClick={() => void clearing.run(() => app.dismissTemplateMessages([message.id]))}
                  >
                    <X size={14} aria-hidden="true" />
                  </button>
                </div>
              );
            })}
            {notifications.map((entry) => {
              const Icon = TONE_ICONS[entry.tone] ?? Info;
              return (
                <div key={entry.id} className={`vl-message vl-message--${entry.tone}`}>
                  <Icon size={16} aria-hidden="true" />
                  <div>
                    <span className="vl-message__line">
                      <strong>{entry.title}</strong>
                      <time>{messageTime(entry.createdAt)}</time>
                    </span>
                    {entry.message ? <p>{entry.message}</p> : null}
                  </div>
                </div>
              );
            })}
            {empty && !statusShown ? (
              <div className="vl-message-panel__empty">
                <strong>当前没有新消息</strong>
                <p>管理员发送的模板、任务结果和软件更新会显示在这里。</p>
              </div>
            ) : null}
          </div>
        </section>
      ) : null}
      {shownMessage ? <TemplateMessageDialog message={shownMessage} onClose={() => setShownMessage(null)} /> : null}
    </div>
  );
}
