// "供应商配置": one profile of a provider with its key. Every action first saves the profile (and a typed key);
// the typed key lives only in this dialog and is never filled from storage.

import { Eye, EyeOff, LoaderCircle } from "lucide-react";
import { useEffect, useState } from "react";
import type { ApiServiceProfile, AppSettings, ServiceKind } from "../../../bridge/settingsRecords";
import { serviceList } from "../../../state/settings/lookup";
import { trimText } from "../../../lib/text";
import { ModalFrame } from "../../../ui/ModalFrame";
import type { ProviderAction } from "./providerActions";
import { runProviderDialogAction, type DialogOutcome, type ProviderDialogHandlers } from "./providerDialogFlow";
import { KINDS, KIND_LABELS, categoryOfKind, newProfile, profileDisplayName } from "./providers";
import { Select } from "../../../ui/Select";

export interface ProviderDialogTarget {
  kind: ServiceKind;
  profile: ApiServiceProfile;
  mode: "edit" | "delete";
}

export interface ProviderDialogProps extends ProviderDialogTarget {
  draft: AppSettings;
  handlers: ProviderDialogHandlers & { removeProvider(of: ApiServiceProfile): Promise<boolean> };
  onActivity(busy: boolean, unsaved: boolean): void;
  onClose(): void;
}

export function ProviderDialog(props: ProviderDialogProps) {
  const [kind, setKind] = useState(props.kind);
  const [profile, setProfile] = useState(props.profile);
  const [original, setOriginal] = useState(props.profile);
  const [typedKey, setTypedKey] = useState("");
  const [showKey, setShowKey] = useState(false);
  const [busy, setBusy] = useState<ProviderAction | "delete" | null>(null);
  const [message, setMessage] = useState<DialogOutcome["message"]>();
  const [confirmingDelete, setConfirmingDelete] = useState(props.mode === "delete");

  const isNew = !serviceList(props.draft, categoryOfKind(kind)).some((entry) => entry.id === profile.id);
  const unsaved = typedKey !== "" || JSON.stringify(profile) !== JSON.stringify(original);
  const hasKey = profile.keyConfigured || trimText(typedKey) !== "";
  const { onActivity } = props;
  useEffect(() => onActivity(busy !== null, unsaved), [busy, unsaved, onActivity]);
  useEffect(() => () => onActivity(false, false), [onActivity]);

  const set = (changes: Partial<ApiServiceProfile>) => setProfile((current) => ({ ...current, ...changes }));

  const changeKind = (next: ServiceKind) => {
    setKind(next);
    setProfile((current) => newProfile(next, crypto.randomUUID(), { name: current.name, baseUrl: current.baseUrl }));
    setTypedKey("");
  };

  const run = async (action: ProviderAction) => {
    setBusy(action);
    setMessage(undefined);
    const outcome = await runProviderDialogAction(props.handlers, action, kind, profile, typedKey);
    setBusy(null);
    if (outcome.profile) {
      // Saved: the key went to the keychain and leaves the dialog.
      setProfile(outcome.profile);
      setOriginal(outcome.profile);
      setTypedKey("");
    }
    setMessage(outcome.message);
    if (outcome.close) props.onClose();
  };

  const remove = async () => {
    setBusy("delete");
    const removed = await props.handlers.removeProvider(original);
    setBusy(null);
    if (removed) props.onClose();
  };

  const name = profileDisplayName(original.name);
  const locked = busy !== null;
  return (
    <ModalFrame closeLabel="关闭供应商配置" label="供应商配置" onClose={props.onClose} closable={!locked} className="vl-provider-dialog">
      <p className="vl-modal__eyebrow">供应商配置</p>
      <h2 className="vl-modal__title">{isNew ? "添加供应商" : confirmingDelete ? "删除供应商" : `编辑 ${name}`}</h2>
      {confirmingDelete ? (
        <div className="vl-provider-dialog__confirm">
          <p className="vl-modal__text">
            <strong>{`删除“${name}”？`}</strong>
            <br />
            此供应商的所有 Key、模型和功能分配都会移除，已生成的作品保留。
          </p>
          <div className="vl-modal__actions">
            <button type="button" className="vl-button" disabled={locked} onClick={() => setConfirmingDelete(false)}>
              取消
            </button>
            <button type="button" className="vl-button vl-button--danger" disabled={locked} onClick={() => void remove()}>
              {busy === "delete" ? "删除中…" : "确认删除供应商"}
            </button>
          </div>
        </div>
      ) : (
        <>
          <p className="vl-modal__text">填写名称、地址和 API Key；接口协议在模型池中逐个设置。</p>
          <label className="vl-field">
            <span>供应商名称</span>
            <input className="vl-input" value={profile.name} placeholder="例如 OpenAI" disabled={locked} onChange={(e) => set({ name: e.target.value })} />
          </label>
          <label className="vl-field">
            <span>服务地址</span>
            <input className="vl-input" value={profile.baseUrl} disabled={locked} onChange={(e) => set({ baseUrl: e.target.value })} />
          </label>
          {isNew ? (
            <label className="vl-field">
              <span>服务类型</span>
              <Select value={kind} disabled={locked} onChange={(value) => changeKind(value as ServiceKind)}>
                {KINDS.map((entry) => (
                  <option key={entry} value={entry}>
                    {KIND_LABELS[entry]}
                  </option>
                ))}
              </Select>
            </label>
          ) : null}
          <label className="vl-field">
            <span>API Key</span>
            <span className="vl-key-field">
              <input
                className="vl-input"
                type={showKey ? "text" : "password"}
                autoComplete="off"
                spellCheck={false}
                value={typedKey}
                placeholder={profile.keyConfigured ? "已保存 · 输入新密钥可替换" : "输入此服务专用的 API Key"}
                disabled={locked}
                onChange={(e) => setTypedKey(e.target.value)}
              />
              <button type="button" className="vl-button vl-button--quiet" disabled={locked} onClick={() => setShowKey((shown) => !shown)}>
                {showKey ? <EyeOff size={15} aria-hidden="true" /> : <Eye size={15} aria-hidden="true" />}
                {showKey ? "隐藏" : "显示"}
              </button>
            </span>
            <p className="vl-note">只保存到系统凭据管理器，页面不会读取已保存的明文。</p>
          </label>
          {/* The answer of a test or a discovery takes the room kept for it, so the buttons below stay put. */}
          <div className="vl-form-status">
            {message ? (
              <p className={`vl-dialog-message vl-dialog-message--${message.tone}`} role="status">
                {message.text}
              </p>
            ) : null}
          </div>
          <div className="vl-modal__actions">
            {isNew ? null : (
              <button type="button" className="vl-button vl-button--quiet" disabled={locked} onClick={() => setConfirmingDelete(true)}>
                删除供应商
              </button>
            )}
            <button type="button" className="vl-button" disabled={locked} onClick={() => void run("test")}>
              {busy === "test" ? <LoaderCircle size={15} className="vl-spin" aria-hidden="true" /> : null}
              测试连接
            </button>
            <button type="button" className="vl-button" disabled={locked || !hasKey} onClick={() => void run("discover")}>
              识别模型
            </button>
            <button type="button" className="vl-button vl-button--primary" disabled={locked} onClick={() => void run("save")}>
              保存供应商
            </button>
          </div>
        </>
      )}
    </ModalFrame>
  );
}
