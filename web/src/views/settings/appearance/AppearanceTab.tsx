// "外观与帮助": the look of the window, how keys and local data are protected, and where to find help.

import { ExternalLink } from "lucide-react";
import { openUrl } from "../../../bridge/shell";
import { relayBaseUrl } from "../../../platform/buildConfig";
import { errorText } from "../../../lib/errorText";
import { SettingsSections, type SettingsSection } from "../SettingsSections";
import type { TabProps } from "../general/GeneralTab";

export const APPEARANCE_SECTIONS = { customize: "customize", security: "security", help: "help" } as const;

export const ACCENT_COLORS: readonly { value: string; name: string }[] = [
  { value: "#3998f5", name: "晴空蓝" },
  { value: "#2563eb", name: "深海蓝" },
  { value: "#6d7df5", name: "靛青" },
  { value: "#8b5cf6", name: "紫罗兰" },
  { value: "#c052b8", name: "洋红" },
  { value: "#e84a78", name: "玫红" },
  { value: "#e5484d", name: "朱红" },
  { value: "#ef7d4f", name: "珊瑚橙" },
  { value: "#d97706", name: "琥珀" },
  { value: "#16a34a", name: "草木绿" },
  { value: "#11a683", name: "翡翠" },
  { value: "#0891b2", name: "湖蓝" },
  { value: "#64748b", name: "中性灰" },
];

const THEME_NAMES: Record<string, string> = { system: "跟随系统", light: "浅色", dark: "深色" };

export const DEFAULT_APPEARANCE = { theme: "system", fontScale: 1.1, menuScale: 1, accentColor: "#3998f5", cornerRadius: 0 };

// The relay's API documentation; without a relay address in this build there is nothing to open.
export function relayDocumentationUrl(): string | undefined {
  const base = relayBaseUrl();
  if (!base) return undefined;
  try {
    return new URL("/docs", base).toString();
  } catch {
    return undefined;
  }
}

const percent = (value: number) => `${Math.round(value * 100)}%`;

function Slider(props: { label: string; value: number; min: number; max: number; disabled: boolean; onChange(value: number): void }) {
  return (
    <label className="vl-field">
      <span>
        {props.label} <output>{percent(props.value)}</output>
      </span>
      <input
        type="range"
        min={props.min}
        max={props.max}
        step={0.05}
        value={props.value}
        disabled={props.disabled}
        onChange={(event) => props.onChange(Math.round(Number(event.target.value) * 100) / 100)}
      />
    </label>
  );
}

export function AppearanceTab({ draft, disabled, change, openSection, onOpenSection }: TabProps) {
  const docs = relayDocumentationUrl();
  const current = draft.accentColor.toLowerCase();
  const sections: SettingsSection[] = [
    {
      id: APPEARANCE_SECTIONS.customize,
      title: "界面自定义",
      help: "即时预览，保存后长期生效。",
      summary: THEME_NAMES[draft.theme] ?? THEME_NAMES.system,
      content: (
        <>
          <p className="vl-note">主题切换已移到软件右上角余额旁边，可随时一键切换深色与浅色界面。</p>
          <Slider label="全局字号" value={draft.fontScale} min={0.95} max={1.3} disabled={disabled} onChange={(fontScale) => change({ fontScale })} />
          <Slider label="菜单大小" value={draft.menuScale} min={0.85} max={1.25} disabled={disabled} onChange={(menuScale) => change({ menuScale })} />
          <div className="vl-field">
            <span>
              UI 主题色 <output>{draft.accentColor.toUpperCase()}</output>
            </span>
            <div className="vl-swatches">
              {ACCENT_COLORS.map((color) => (
                <button
                  key={color.value}
                  type="button"
                  className={"vl-swatch" + (color.value === current ? " vl-swatch--active" : "")}
                  style={{ background: color.value }}
                  aria-label={color.name}
                  title={color.name}
                  aria-pressed={color.value === current}
                  disabled={disabled}
                  onClick={() => change({ accentColor: color.value })}
                />
              ))}
              <label className="vl-swatch vl-swatch--picker" title="自定义主题色">
                <input
                  type="color"
                  aria-label="自定义主题色"
                  value={/^#[0-9a-f]{6}$/.test(current) ? current : "#3998f5"}
                  disabled={disabled}
                  onChange={(event) => change({ accentColor: event.target.value })}
                />
              </label>
            </div>
          </div>
          <button type="button" className="vl-button" disabled={disabled} onClick={() => change(DEFAULT_APPEARANCE)}>
            恢复默认外观
          </button>
        </>
      ),
    },
    {
      id: APPEARANCE_SECTIONS.security,
      title: "安全说明",
      help: "查看密钥和本地数据的保护方式。",
      summary: "本地优先",
      content: (
        <div className="vl-info-card">
          <strong>本地优先，密钥隔离</strong>
          <p>网络请求由桌面后端发起，界面脚本无法读取已经保存的密钥。</p>
          <div className="vl-row">
            {["系统凭据管理器", "本地数据库", "原生系统通知"].map((label) => (
              <span key={label} className="vl-chip">
                {label}
              </span>
            ))}
          </div>
        </div>
      ),
    },
    {
      id: APPEARANCE_SECTIONS.help,
      title: "帮助与文档",
      help: "查看 API 文档和故障排查入口。",
      summary: "Seedance 文档",
      content: (
        <div className="vl-info-card">
          <strong>需要帮助？</strong>
          <p>查看 API 文档或导出诊断信息。</p>
          {/* Without a relay address in this build there is no documentation to open, so no dead link is shown. */}
          {docs ? (
            <button
              type="button"
              className="vl-button"
              onClick={() => openUrl(docs).catch((error) => console.warn("Unable to open the documentation:", errorText(error)))}
            >
              <ExternalLink size={15} aria-hidden="true" /> 打开 Seedance 文档
            </button>
          ) : null}
        </div>
      ),
    },
  ];
  return <SettingsSections sections={sections} open={openSection} onOpen={onOpenSection} />;
}
