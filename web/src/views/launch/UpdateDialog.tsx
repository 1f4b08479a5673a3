// The software update dialog: checks at fixed moments and on request, and offers a newer version to download,
// verify and install, after which the program restarts.

import { Loader2, ShieldCheck } from "lucide-react";
import { useEffect, useRef, useState, useSyncExternalStore } from "react";
import { useApp } from "../../state/AppProvider";
import { browserOnline } from "../../state/appState";
import { localStore } from "../../state/webStorage";
import { ModalFrame } from "../../ui/ModalFrame";
import { UpdateChecker } from "./updateChecker";
import { downloadAmount, downloadHeadline, downloadPercent } from "./updateRules";
import { defaultUpdateService } from "./updateService";
import "./update.css";
import { ErrorLine } from "../../ui/formParts";

export function UpdateDialog() {
  const { ready, notify } = useApp();
  const [checker] = useState(
    () =>
      new UpdateChecker({
        service: defaultUpdateService(),
        // The container's notify stays the same function for the life of the page.
        notify,
        online: browserOnline,
        storage: localStore,
        now: () => Date.now(),
        target: window,
      }),
  );
  const state = useSyncExternalStore(checker.subscribe, checker.getState);
  useEffect(() => (ready ? checker.startTriggers() : undefined), [ready, checker]);
  const primary = useRef<HTMLButtonElement>(null);

  const info = state.info;
  if (!info) return null;
  const { installing } = state;
  const percent = downloadPercent(state.progress);
  return (
    <ModalFrame
      label={"发现新版本 " + info.latestVersion}
      closeLabel="稍后提醒"
      onClose={() => void checker.remindLater()}
      closable={!installing}
      initialFocus={primary}
      className="vl-modal--wide vl-update"
    >
      <p className="vl-modal__eyebrow">VELMORA UPDATE</p>
      <h2 className="vl-modal__title">
        发现新版本 {info.latestVersion}
        {info.forced ? <span className="vl-update__forced">重要更新</span> : null}
      </h2>
      <p className="vl-update__current">{"当前版本 " + info.currentVersion + " · 安装完成后软件会自动重启"}</p>
      <div className="vl-update__notes">{info.notes}</div>
      <div className="vl-update__package">
        <ShieldCheck size={16} aria-hidden="true" />
        <div>
          <strong>{info.assetName}</strong>
          <span>下载后自动验证签名，再执行安装</span>
        </div>
      </div>
      {installing ? (
        <div className="vl-update__progress" role="status">
          <div className="vl-update__progress-line">
            <span>{downloadHeadline(state.progress)}</span>
            <span>{downloadAmount(state.progress)}</span>
          </div>
          <div className={"vl-update__bar" + (percent === null ? " vl-update__bar--indeterminate" : "")}>
            <span style={percent === null ? undefined : { width: `${percent}%` }} />
          </div>
        </div>
      ) : null}
      <ErrorLine text={state.error} />
      <div className="vl-modal__actions">
        {info.forced ? null : (
          <button type="button" className="vl-button vl-button--quiet" disabled={installing} onClick={() => void checker.skip()}>
            跳过此版本
          </button>
        )}
        <button type="button" className="vl-button" disabled={installing} onClick={() => void checker.remindLater()}>
          稍后提醒
        </button>
        <button ref={primary} type="button" className="vl-button vl-button--primary" disabled={installing} onClick={() => void checker.install()}>
          {installing ? <Loader2 className="vl-spin" size={15} aria-hidden="true" /> : null}
          {installing ? "正在安装…" : "下载并安装"}
        </button>
      </div>
    </ModalFrame>
  );
}
