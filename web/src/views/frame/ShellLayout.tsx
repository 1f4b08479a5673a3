// The frame around every page once the user is through the account gate: the sidebar, the top bar with the
// crumb and the global controls, and the page area.

import { useState, type ReactNode } from "react";
import { useApp } from "../../state/AppProvider";
import { localStore, readStoredText, writeStoredText } from "../../state/webStorage";
import { AccountMenu } from "./AccountMenu";
import { BalanceChips } from "./BalanceChips";
import { ChannelSwitch } from "./ChannelSwitch";
import { MessageCentre } from "./MessageCentre";
import { SIDEBAR_COLLAPSED_KEY, pageLabel, wideStage } from "./navigation";
import { Sidebar } from "./Sidebar";
import { ThemeToggle, UpdateButton } from "./TopBarButtons";
import { WindowFrame } from "./AccountWindowFrame";

function TopBar() {
  const { page } = useApp();
  return (
    <header className="vl-topbar">
      <nav className="vl-topbar__crumb" aria-label="当前位置">
        <span>Velmora AI</span>
        <span aria-hidden="true">/</span>
        <strong>{pageLabel(page)}</strong>
      </nav>
      <div className="vl-topbar__controls">
        <BalanceChips />
        <ChannelSwitch />
        <ThemeToggle />
        <UpdateButton />
        <MessageCentre />
        <AccountMenu />
      </div>
    </header>
  );
}

export function ShellLayout({ children }: { children: ReactNode }) {
  const { page } = useApp();
  const [collapsed, setCollapsed] = useState(() => readStoredText(localStore(), SIDEBAR_COLLAPSED_KEY) === "true");
  const toggle = () => {
    writeStoredText(localStore(), SIDEBAR_COLLAPSED_KEY, String(!collapsed));
    setCollapsed(!collapsed);
  };
  return (
    <WindowFrame>
      <div className="vl-shell">
        <Sidebar collapsed={collapsed} onToggle={toggle} />
        <main className={"vl-stage" + (wideStage(page) ? " vl-stage--wide" : "")}>
          <TopBar />
          <div className="vl-stage__page">{children}</div>
        </main>
      </div>
    </WindowFrame>
  );
}
