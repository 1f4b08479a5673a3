// Asks each user once, inside the program, for the folder of their works and, optionally, a key for the
// default video service.

import { Eye, EyeOff, FolderOpen, ShieldCheck } from "lucide-react";
import { useState } from "react";
import { isDesktop } from "../../bridge/ipc";
import { openDialog } from "../../bridge/shell";
import { useApp } from "../../state/AppProvider";
import { errorText } from "../../lib/errorText";
import { localStore } from "../../state/webStorage";
import { SETTINGS_PAGE } from "../frame/navigation";
import { dismissOnboarding, onboardingDismissed, planOnboarding } from "./onboarding";
import { StatusLines } from "../../ui/formParts";

export function OnboardingDialog() {
  const { account, settings, saveSettings, saveServiceApiKey, setPage, notify } = useApp();
  const userId = account.session?.user.id ?? "";
  const [dismissedFor, setDismissedFor] = useState<string | null>(null);
  const [folder, setFolder] = useState(settings.outputDirectory);
  const [key, setKey] = useState("");
  const [showKey, setShowKey] = useState(false);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState("");

  // The settings may bring their folder after the dialog opened.
  const [offeredFolder, setOfferedFolder] = useState(settings.outputDirectory);
  if (offeredFolder !== settings.outputDirectory) {
    setOfferedFolder(settings.outputDirectory);
    if (!folder && settings.outputDirectory) setFolder(settings.outputDirectory);
  }

  if (!isDesktop() || dismissedFor === userId || onboardingDismissed(localStore(), userId)) return null;

  const finish = () => {
    dismissOnboarding(localStore(), userId);
    setDismissedFor(userId);
  };

  const choose = async () => {
    try {
      const chosen = await openDialog({ directory: true, multiple: false });
      if (typeof chosen === "string") setFolder(chosen);
    } catch (failure) {
      setError(errorText(failure));
    }
  };

  const save = async () => {
    setSaving(true);
    setError("");
    try {
      const plan = planOnboarding(settings, folder, key);
      if (plan.kind === "needFolder") {
        notify("info", "还需要保存目录", "请选择作品保存目录，或使用系统默认目录。");
        return;
      }
      await saveSettings((current) => ({ ...current, outputDirectory: plan.settings.outputDirectory }), { silent: true });
      if (plan.key) await saveServiceApiKey(plan.key.serviceId, plan.key.value, { silent: true });
      finish();
      notify("success", "创作空间已准备好", plan.key ? "作品保存目录和 API Key 已保存。" : "作品保存目录已保存，API Key 可稍后在设置中配置。");
    } catch (failure) {
      // The dialog stays open and usable, and says why nothing (or not everything) was saved.
      setError(errorText(failure));
    } finally {
      setSaving(false);
    }
  };

  return (
    <div className="vl-modal-backdrop vl-onboarding-backdrop">
      <div className="vl-onboarding" role="dialog" aria-modal="true" aria-labelledby="vl-onboarding-title">
        <aside className="vl-onboarding__promise">
          <span className="vl-onboarding__mark">VL</span>
          <strong>Velmora AI</strong>
          <h2>本地优先的 AI 视频工作台</h2>
          <p>你的密钥、任务和作品都由当前设备掌控。</p>
          <ul>
            <li>系统凭据安全存储</li>
            <li>视频自动下载归档</li>
            <li>不收集使用统计</li>
          </ul>
        </aside>
        <form
          className="vl-onboarding__form"
          onSubmit={(event) => {
            event.preventDefault();
            void save();
          }}
        >
          <p className="vl-modal__eyebrow">欢迎使用 Velmora</p>
          <h1 id="vl-onboarding-title">准备你的创作空间</h1>
          <p className="vl-onboarding__lead">先设置作品与资产保存目录，API Key 可稍后在设置中配置。</p>
          <div className="vl-field">
            <label htmlFor="vl-onboarding-key">默认视频服务 API Key（可选）</label>
            <div className="vl-field__row">
              <input
                id="vl-onboarding-key"
                type={showKey ? "text" : "password"}
                autoComplete="off"
                placeholder="可稍后在设置中填写"
                value={key}
                onChange={(event) => setKey(event.target.value)}
              />
              <button type="button" className="vl-button vl-button--quiet" aria-label={showKey ? "隐藏密钥" : "显示密钥"} onClick={() => setShowKey(!showKey)}>
                {showKey ? <EyeOff size={15} aria-hidden="true" /> : <Eye size={15} aria-hidden="true" />}
              </button>
            </div>
            <small>首次使用无需填写；如现在填写，会写入系统凭据管理器。</small>
          </div>
          <div className="vl-field">
            <label htmlFor="vl-onboarding-folder">作品与资产保存目录（必填）</label>
            <div className="vl-field__row">
              <input id="vl-onboarding-folder" placeholder="系统视频目录 / Velmora AI" value={folder} onChange={(event) => setFolder(event.target.value)} />
              <button type="button" className="vl-button" onClick={() => void choose()}>
                <FolderOpen size={15} aria-hidden="true" />
                选择
              </button>
            </div>
            <small>每个任务会建立独立文件夹，并保存视频、缩略图和参数 JSON。</small>
          </div>
          <div className="vl-onboarding__note">
            <ShieldCheck size={16} aria-hidden="true" />
            <div>
              <strong>资产保存在所选目录，密钥保存在系统安全凭据库</strong>
              <p>未完成的视频任务会加密临时托管，任务终止后清除；密钥不会写入日志。</p>
            </div>
          </div>
          <StatusLines error={error} />
          <div className="vl-modal__actions">
            <button
              type="button"
              className="vl-button vl-button--quiet"
              onClick={() => {
                finish();
                setPage(SETTINGS_PAGE);
              }}
            >
              稍后在设置中配置
            </button>
            <button type="submit" className="vl-button vl-button--primary" disabled={saving}>
              {saving ? "正在保存…" : "保存目录并开始创作"}
            </button>
          </div>
        </form>
      </div>
    </div>
  );
}
