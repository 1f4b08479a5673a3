// The profile dialog: the account's facts and the choice among the 30 preset avatars.

import { useState } from "react";
import { useApp } from "../../state/AppProvider";
import { errorText } from "../../lib/errorText";
import { ModalFrame } from "../../ui/ModalFrame";
import { Avatar } from "./Avatar";
import { AVATAR_PRESETS, avatarIndex } from "./avatars";
import { ErrorLine } from "../../ui/formParts";

export function ProfileDialog({ initialAvatar, onClose }: { initialAvatar: string; onClose(): void }) {
  const { account, updateAccountAvatar, notify } = useApp();
  const user = account.session?.user;
  const saved = AVATAR_PRESETS[avatarIndex(user?.avatarPreset)].id;
  const [chosen, setChosen] = useState(AVATAR_PRESETS[avatarIndex(initialAvatar)].id);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState("");
  if (!user) return null;
  const changed = chosen !== saved;

  const save = async () => {
    setSaving(true);
    setError("");
    try {
      await updateAccountAvatar(chosen);
      notify("success", "头像已更新", "新的预设头像已保存到当前账号。");
      onClose();
    } catch (failure) {
      const text = errorText(failure);
      setError(text);
      notify("error", "头像保存失败", text);
    } finally {
      setSaving(false);
    }
  };

  return (
    <ModalFrame label="账户资料" closeLabel="关闭账户资料" onClose={onClose} className="vl-modal--wide vl-profile">
      <p className="vl-modal__eyebrow">个人中心</p>
      <h2 className="vl-modal__title">账户资料</h2>
      <div className="vl-profile__hero">
        <Avatar preset={chosen} size={72} />
        <div>
          <span className="vl-profile__caption">当前账号</span>
          <strong className="vl-profile__name">{user.username}</strong>
          <p>查看账号资料，并从下方选择一个预设头像。</p>
          {user.emailVerified ? <span className="vl-profile__verified">邮箱已验证</span> : null}
        </div>
      </div>
      <dl className="vl-profile__facts">
        <div>
          <dt>用户名</dt>
          <dd>{user.username}</dd>
        </div>
        <div>
          <dt>绑定邮箱</dt>
          <dd>{user.email || "尚未绑定"}</dd>
        </div>
        <div>
          <dt>账户编号</dt>
          <dd>{user.id}</dd>
        </div>
      </dl>
      <fieldset className="vl-profile__picker">
        <legend>
          选择头像 <span>30 个预设头像</span>
        </legend>
        <div className="vl-profile__grid" role="radiogroup" aria-label="选择头像">
          {AVATAR_PRESETS.map((preset) => (
            <label key={preset.id} className={"vl-profile__option" + (preset.id === chosen ? " vl-profile__option--chosen" : "")} title={preset.label}>
              <input type="radio" name="avatar-preset" value={preset.id} checked={preset.id === chosen} aria-label={preset.label} onChange={() => setChosen(preset.id)} />
              <Avatar preset={preset.id} size={40} />
            </label>
          ))}
        </div>
      </fieldset>
      <ErrorLine text={error} />
      <div className="vl-modal__actions vl-profile__footer">
        <span>{changed ? "新头像将在保存后同步到账号。" : "当前头像已同步。"}</span>
        <button type="button" className="vl-button" onClick={onClose}>
          取消
        </button>
        <button
          type="button"
          className="vl-button vl-button--primary"
          disabled={saving || !changed}
          title={changed ? "保存当前选择的头像" : "请先选择一个新头像"}
          onClick={() => void save()}
        >
          {saving ? "保存中…" : "保存头像"}
        </button>
      </div>
    </ModalFrame>
  );
}
