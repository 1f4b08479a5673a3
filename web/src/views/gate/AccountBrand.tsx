// The brand block of the account screens, and the top bar of the binding and password screens.

import { BrandMark } from "../../ui/BrandMark";

export function AccountBrand() {
  return (
    <div className="vl-account-brand">
      <BrandMark size={36} />
      <div>
        <strong>Velmora</strong>
        <span>AI 创作工作台</span>
      </div>
    </div>
  );
}

export type ServiceStatus = "connected" | "offline" | "unconfigured";

const STATUS_TEXT: Record<ServiceStatus, string> = {
  connected: "账号服务已连接",
  offline: "账号服务离线",
  unconfigured: "账号服务待配置",
};

export function GateTopBar({ status = "connected" }: { status?: ServiceStatus }) {
  return (
    <header className="vl-gate-topbar">
      <AccountBrand />
      <span className={"vl-gate-status" + (status === "connected" ? "" : " vl-gate-status--offline")}>
        <span className="vl-gate-status__dot" aria-hidden="true" />
        {STATUS_TEXT[status]}
      </span>
    </header>
  );
}
