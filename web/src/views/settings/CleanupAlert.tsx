// The alert above all tabs while keys of deleted services still wait to leave the keychain.

import { LoaderCircle, RefreshCw } from "lucide-react";

export function CleanupAlert(props: {
  count: number;
  lastError: string;
  running: boolean;
  disabled: boolean;
  onRetry(): void;
}) {
  return (
    <div className="vl-strip vl-strip--warning" role="alert">
      <span>
        <strong>有 {props.count} 个已删除服务的密钥等待清理</strong>
        <small>
          服务与模型引用已经安全删除；清理目标已保存在本机，可重复尝试，不会影响仍在使用的服务。
          {props.lastError ? ` 最近错误：${props.lastError}` : ""}
        </small>
      </span>
      <button type="button" className="vl-button" disabled={props.disabled} onClick={props.onRetry}>
        {props.running ? <LoaderCircle size={15} className="vl-spin" aria-hidden="true" /> : <RefreshCw size={15} aria-hidden="true" />}
        {props.running ? "正在清理" : "重试清理密钥"}
      </button>
    </div>
  );
}
