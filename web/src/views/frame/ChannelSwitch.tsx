// The top bar's switch between the managed channel and the user's own services.

import { useState } from "react";
import { useApp } from "../../state/AppProvider";
import { errorText } from "../../lib/errorText";
import { localStore } from "../../state/webStorage";
import { planChannelSwitch, rememberChoice, rememberedChoice, type ProviderMode } from "./channelSwitch";

const MODES: { mode: ProviderMode; label: string; title: string }[] = [
  { mode: "default", label: "默认", title: "使用管理员配置的默认渠道" },
  { mode: "custom", label: "自配", title: "使用自己配置的 API 渠道" },
];

export function ChannelSwitch() {
  const { settings, account, saveSettings, notify } = useApp();
  const [switching, setSwitching] = useState(false);
  const userId = account.session?.user.id ?? "";

  const switchTo = async (target: ProviderMode) => {
    if (!userId || switching) return;
    const plan = planChannelSwitch(settings, target, rememberedChoice(localStore(), userId));
    if (plan.kind === "none") return;
    if (plan.kind === "noCustomService") {
      notify("info", "暂无可用自配渠道", "请先在设置中添加至少一个自定义供应商。");
      return;
    }
    setSwitching(true);
    try {
      await saveSettings(plan.settings, { silent: true });
      rememberChoice(localStore(), userId, plan.remember);
    } catch (error) {
      notify("error", "渠道切换失败", errorText(error));
    } finally {
      setSwitching(false);
    }
  };

  return (
    <div className="vl-channel-switch" role="group" aria-label="渠道切换">
      {MODES.map(({ mode, label, title }) => (
        <button
          key={mode}
          type="button"
          title={title}
          aria-pressed={settings.providerMode === mode}
          disabled={switching || !userId}
          onClick={() => void switchTo(mode)}
        >
          {label}
        </button>
      ))}
    </div>
  );
}
