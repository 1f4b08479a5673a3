// One template message the administrator sent: its text to copy, by itself or on the way to the matching
// template editor of the settings page.

import { useState } from "react";
import type { JsonObject } from "../../bridge/workRecords";
import { useApp } from "../../state/AppProvider";
import { errorText } from "../../lib/errorText";
import { textOf } from "../../lib/text";
import { removeStored, sessionStore, writeStoredText } from "../../state/webStorage";
import { TEMPLATE_TARGET_KEY } from "../settings/settingsTabs";
import { OPEN_TEMPLATE_EDITOR_EVENT } from "../settings/useSettingsGuards";
import { ModalFrame } from "../../ui/ModalFrame";
import { fullTime, templateKindLabel, templateSection } from "./messageCentre";
import { SETTINGS_PAGE } from "./navigation";

type Copying = "body" | "editor" | null;

export function TemplateMessageDialog({ message: opened, onClose }: { message: JsonObject; onClose(): void }) {
  const { setPage, markTemplateMessageCopied, notify } = useApp();
  const [message, setMessage] = useState(opened);
  const [copying, setCopying] = useState<Copying>(null);
  const id = textOf(message.id);
  const content = textOf(message.content);
  const note = textOf(message.note);

  const copy = async (mode: Exclude<Copying, null>) => {
    setCopying(mode);
    try {
      await navigator.clipboard.writeText(content);
      markTemplateMessageCopied(id).catch((error) => console.warn("Unable to mark the template message copied:", errorText(error)));
      setMessage((current) => ({ ...current, copiedAt: new Date().toISOString() }));
      if (mode === "body") {
        notify("success", "模板正文已复制", "可以粘贴到任意模板编辑框。");
        return;
      }
      const section = templateSection(message.kind);
      writeStoredText(sessionStore(), TEMPLATE_TARGET_KEY, section);
      const allowed = window.dispatchEvent(new CustomEvent(OPEN_TEMPLATE_EDITOR_EVENT, { detail: { section }, cancelable: true }));
      if (allowed && setPage(SETTINGS_PAGE)) {
        onClose();
        notify("success", "模板正文已复制", "已打开对应模板编辑区，请手动粘贴并保存。");
      } else {
        removeStored(sessionStore(), TEMPLATE_TARGET_KEY);
        notify("success", "模板正文已复制", "当前设置仍有未保存内容或正在处理，未切换编辑区。");
      }
    } catch (error) {
      notify("error", "复制失败", errorText(error));
    } finally {
      setCopying(null);
    }
  };

  return (
    <ModalFrame label={textOf(message.name) || "模板消息"} closeLabel="关闭模板消息" onClose={onClose} closable={copying === null} className="vl-modal--wide vl-template-message">
      <p className="vl-modal__eyebrow">{templateKindLabel(message.kind)}</p>
      <h2 className="vl-modal__title">{textOf(message.name)}</h2>
      <p className="vl-template-message__time">{fullTime(message.createdAt)}</p>
      {note ? <p className="vl-template-message__note">{note}</p> : null}
      <pre className="vl-template-message__content" tabIndex={0}>
        {content}
      </pre>
      <p className="vl-template-message__hint">模板不会自动写入设置。复制后请在编辑区手动粘贴并保存。</p>
      <div className="vl-modal__actions">
        <button type="button" className="vl-button" disabled={copying !== null} onClick={() => void copy("body")}>
          {copying === "body" ? "复制中…" : "仅复制正文"}
        </button>
        <button type="button" className="vl-button vl-button--primary" disabled={copying !== null} onClick={() => void copy("editor")}>
          {copying === "editor" ? "处理中…" : "复制并前往模板编辑"}
        </button>
      </div>
    </ModalFrame>
  );
}
