// "通用": reference uploads, local works and tasks, software updates, privacy and diagnostics.

import { Check } from "lucide-react";
import { useState } from "react";
import { openDialog } from "../../../bridge/shell";
import type { AppSettings } from "../../../bridge/settingsRecords";
import { PAGE_VERSION } from "../../../state/appVersion";
import { errorText } from "../../../lib/errorText";
import { SettingsSections, type SettingsSection } from "../SettingsSections";
import { NumberField } from "./NumberField";
import {
  AUTOSAVE_CHOICES,
  AUTOSAVE_RANGE,
  CONCURRENCY_RANGE,
  CUSTOM_AUTOSAVE,
  CUSTOM_AUTOSAVE_LABEL,
  CUSTOM_AUTOSAVE_START_SECONDS,
  LOG_RETENTION_RANGE,
  autosaveChoice,
  formatInterval,
} from "./numberFields";
import { Select } from "../../../ui/Select";

export const GENERAL_SECTIONS = { upload: "upload", local: "local", update: "update", privacy: "privacy" } as const;

const UPLOAD_MODES = [
  { value: "smart", name: "智能优化", badge: "推荐", description: "小图和PNG保持原样；仅优化超过阈值的大尺寸照片。" },
  { value: "fast", name: "极速上传", badge: "更快", description: "生成高质量轻量副本，适合构图、动作和氛围参考。" },
  { value: "original", name: "原图保真", badge: "无损", description: "完全按原文件上传，适合人脸、文字、Logo和精细纹理。" },
];

export interface TabProps {
  draft: AppSettings;
  disabled: boolean;
  change(changes: Partial<AppSettings>): void;
  openSection: string;
  onOpenSection(id: string): void;
}

// The folder picker; cancelling leaves the field as it was.
async function pickFolder(current: string): Promise<string | null> {
  try {
    const chosen = await openDialog({ directory: true, multiple: false, defaultPath: current || undefined });
    return typeof chosen === "string" ? chosen : null;
  } catch (error) {
    console.warn("Unable to open the folder picker:", errorText(error));
    return null;
  }
}

function FolderField(props: {
  label: string;
  value: string;
  placeholder: string;
  note?: string;
  disabled: boolean;
  onChange(value: string): void;
}) {
  return (
    <div className="vl-field">
      <span>{props.label}</span>
      <div className="vl-folder-field">
        <input
          className="vl-input"
          value={props.value}
          placeholder={props.placeholder}
          aria-label={props.label}
          disabled={props.disabled}
          onChange={(event) => props.onChange(event.target.value)}
        />
        <button
          type="button"
          className="vl-button"
          disabled={props.disabled}
          onClick={() => void pickFolder(props.value).then((path) => path !== null && props.onChange(path))}
        >
          选择
        </button>
      </div>
      {props.note ? <p className="vl-note">{props.note}</p> : null}
    </div>
  );
}

function Switch(props: { label: string; note: string; checked: boolean; disabled: boolean; onChange(value: boolean): void }) {
  return (
    <label className="vl-switch-row">
      <span>
        <strong>{props.label}</strong>
        <small>{props.note}</small>
      </span>
      <input
        type="checkbox"
        role="switch"
        checked={props.checked}
        disabled={props.disabled}
        onChange={(event) => props.onChange(event.target.checked)}
      />
    </label>
  );
}

export function GeneralTab({ draft, disabled, change, openSection, onOpenSection }: TabProps) {
  const mode = UPLOAD_MODES.find((entry) => entry.value === draft.uploadOptimization) ?? UPLOAD_MODES[0];
  // While the custom interval is typed in, its field stays even when the number passes through a preset
  // ("30" on the way to "300"); leaving the field shows the preset again if the number ends on one.
  const [typingCustom, setTypingCustom] = useState(false);
  const choice = typingCustom ? CUSTOM_AUTOSAVE : autosaveChoice(draft.canvasAutoSaveIntervalSeconds);
  const sections: SettingsSection[] = [
    {
      id: GENERAL_SECTIONS.upload,
      title: "参考素材上传",
      help: "只处理上传副本，原始图片不会被修改。",
      summary: mode.name,
      content: (
        <>
          <div className="vl-mode-cards" role="radiogroup" aria-label="参考素材上传">
            {UPLOAD_MODES.map((entry) => (
              <button
                key={entry.value}
                type="button"
                role="radio"
                aria-checked={draft.uploadOptimization === entry.value}
                className={"vl-mode-card" + (draft.uploadOptimization === entry.value ? " vl-mode-card--active" : "")}
                disabled={disabled}
                onClick={() => change({ uploadOptimization: entry.value })}
              >
                <strong>{entry.name}</strong>
                <em>{entry.badge}</em>
                <span>{entry.description}</span>
              </button>
            ))}
          </div>
          <p className="vl-note">智能模式下，8MB以内的图片直接上传；大照片最长边保留至4096px并使用高质量编码。</p>
        </>
      ),
    },
    {
      id: GENERAL_SECTIONS.local,
      title: "本地作品与任务",
      help: "生成完成后，视频、缩略图和参数 JSON 会写入此目录。",
      summary: `画布每 ${formatInterval(draft.canvasAutoSaveIntervalSeconds)} 保存`,
      content: (
        <>
          <FolderField
            label="默认作品目录"
            value={draft.outputDirectory}
            placeholder="系统视频目录 / Velmora AI"
            disabled={disabled}
            onChange={(outputDirectory) => change({ outputDirectory })}
          />
          <FolderField
            label="历史记录目录"
            value={draft.historyDirectory}
            placeholder="默认使用应用数据目录 / history"
            note="任务历史、图像处理记录和作品库索引会保存到此目录；留空则使用默认应用数据目录。"
            disabled={disabled}
            onChange={(historyDirectory) => change({ historyDirectory })}
          />
          <label className="vl-field">
            <span>画布自动保存周期</span>
            <Select
              value={String(choice)}
              disabled={disabled}
              onChange={(value) =>
                change({
                  canvasAutoSaveIntervalSeconds:
                    value === CUSTOM_AUTOSAVE ? CUSTOM_AUTOSAVE_START_SECONDS : Number(value),
                })
              }
            >
              {AUTOSAVE_CHOICES.map((entry) => (
                <option key={entry.value} value={String(entry.value)}>
                  {entry.label}
                </option>
              ))}
              <option value={CUSTOM_AUTOSAVE}>{CUSTOM_AUTOSAVE_LABEL}</option>
            </Select>
            <p className="vl-note">仅在画布内容发生变化时保存，本地项目不会再同步到云端。</p>
          </label>
          {choice === CUSTOM_AUTOSAVE ? (
            <div onFocus={() => setTypingCustom(true)} onBlur={() => setTypingCustom(false)}>
              <NumberField
                label="自定义保存周期（秒）"
                value={draft.canvasAutoSaveIntervalSeconds}
                range={AUTOSAVE_RANGE}
                disabled={disabled}
                onChange={(canvasAutoSaveIntervalSeconds) => change({ canvasAutoSaveIntervalSeconds })}
              />
              <p className="vl-note">允许 10～3600 秒；切换页面或退出画布时会提前保存未落盘的修改。</p>
            </div>
          ) : null}
          <NumberField
            label="最大并行任务"
            value={draft.concurrency}
            range={CONCURRENCY_RANGE}
            disabled={disabled}
            onChange={(concurrency) => change({ concurrency })}
          />
          <p className="vl-note">建议保持 3 个，减少接口限流概率。</p>
          <Switch
            label="完成后发送系统通知"
            note="即使窗口在后台，也能及时看到生成结果。"
            checked={draft.notifyOnComplete}
            disabled={disabled}
            onChange={(notifyOnComplete) => change({ notifyOnComplete })}
          />
          <Switch
            label="有运行任务时缩小到托盘"
            note="关闭主窗口不会中断正在执行的任务。"
            checked={draft.minimizeOnActiveTask}
            disabled={disabled}
            onChange={(minimizeOnActiveTask) => change({ minimizeOnActiveTask })}
          />
        </>
      ),
    },
    {
      id: GENERAL_SECTIONS.update,
      title: "软件更新",
      help: "",
      summary: `当前 ${PAGE_VERSION}`,
      content: (
        <div className="vl-info-card">
          <p>更新包来自 Velmora 官方签名更新通道（云存储分发），安装前会先校验数字签名。</p>
          <p>
            <strong>当前版本 {PAGE_VERSION}</strong>
          </p>
          <p className="vl-note">点击顶栏“检查更新”获取最新版本</p>
        </div>
      ),
    },
    {
      id: GENERAL_SECTIONS.privacy,
      title: "隐私与诊断",
      help: "Velmora 不收集使用统计，诊断信息仅保存在当前设备。",
      summary: `日志保留 ${draft.logRetentionDays} 天`,
      content: (
        <>
          <ul className="vl-check-list">
            {["不收集分析数据", "日志自动隐藏密钥", "导出前预览内容"].map((item) => (
              <li key={item}>
                <Check size={14} aria-hidden="true" /> {item}
              </li>
            ))}
          </ul>
          <NumberField
            label="日志保留天数"
            value={draft.logRetentionDays}
            range={LOG_RETENTION_RANGE}
            disabled={disabled}
            onChange={(logRetentionDays) => change({ logRetentionDays })}
          />
          {/* The program keeps no diagnostic package or log files of its own yet; buttons without an action are not
              shown. */}
        </>
      ),
    },
  ];
  return <SettingsSections sections={sections} open={openSection} onOpen={onOpenSection} />;
}
