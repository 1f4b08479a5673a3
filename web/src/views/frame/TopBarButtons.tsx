// The theme toggle and the update button of the top bar.

import { Loader2, Moon, RefreshCw, Sun } from "lucide-react";
import { useEffect, useState } from "react";
import { useApp } from "../../state/AppProvider";
import { errorText } from "../../lib/errorText";
import { CHECK_UPDATE_EVENT, UPDATE_CHECK_STATE_EVENT, type UpdateCheckStateDetail } from "../launch/updateRules";

export function ThemeToggle() {
  const { settings, saveSettings, notify } = useApp();
  const [saving, setSaving] = useState(false);
  const dark = settings.theme === "dark" || (settings.theme === "system" && document.documentElement.dataset.theme === "dark");
  const label = dark ? "切换到浅色界面" : "切换到深色界面";
  const toggle = async () => {
    setSaving(true);
    try {
      await saveSettings((current) => ({ ...current, theme: dark ? "light" : "dark" }), { silent: true });
    } catch (error) {
      notify("error", "主题切换失败", errorText(error));
    } finally {
      setSaving(false);
    }
  };
  return (
    <button type="button" className="vl-topbar__icon-button" aria-label={label} title={label} disabled={saving} onClick={() => void toggle()}>
      {dark ? <Sun size={17} aria-hidden="true" /> : <Moon size={17} aria-hidden="true" />}
    </button>
  );
}

export function UpdateButton() {
  const [checking, setChecking] = useState(false);
  useEffect(() => {
    const onState = (event: Event) => setChecking((event as CustomEvent<UpdateCheckStateDetail>).detail?.checking === true);
    window.addEventListener(UPDATE_CHECK_STATE_EVENT, onState);
    return () => window.removeEventListener(UPDATE_CHECK_STATE_EVENT, onState);
  }, []);
  return (
    <button
      type="button"
      className="vl-topbar__text-button"
      aria-label="检查软件更新"
      disabled={checking}
      onClick={() => window.dispatchEvent(new CustomEvent(CHECK_UPDATE_EVENT, { detail: { manual: true, source: "manual" } }))}
    >
      {checking ? <Loader2 className="vl-spin" size={15} aria-hidden="true" /> : <RefreshCw size={15} aria-hidden="true" />}
      <span>{checking ? "检查中" : "检查更新"}</span>
    </button>
  );
}
