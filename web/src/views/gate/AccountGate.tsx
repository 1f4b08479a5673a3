// Shows the application only to a signed-in, reachable account in good standing; otherwise the screen that
// gets the user there.

import { useState, type ReactNode } from "react";
import { useApp } from "../../state/AppProvider";
import { sessionStore } from "../../state/webStorage";
import { AccountWindowFrame } from "../frame/AccountWindowFrame";
import { bindingSkippedBy, gateScreen } from "./gateOrder";
import { OfflineView } from "./OfflineView";
import { SignInScreen } from "./SignInScreen";
import { EmailBindingScreen, LockedScreen, PasswordChangeScreen, RestoringScreen } from "./StatusScreens";
import "./gate.css";

export function AccountGate({ children }: { children: ReactNode }) {
  const { account } = useApp();
  const [signInRunning, setSignInRunning] = useState(false);
  const [, setSkips] = useState(0);
  const screen = gateScreen(account, bindingSkippedBy(sessionStore()), signInRunning);
  if (screen === "app") return <>{children}</>;
  return (
    <AccountWindowFrame>
      <div className="vl-gate" data-gate={screen}>
        {screen === "loading" ? <RestoringScreen /> : null}
        {screen === "signIn" ? <SignInScreen onBusyChange={setSignInRunning} /> : null}
        {screen === "locked" ? <LockedScreen /> : null}
        {screen === "offline" ? <OfflineView /> : null}
        {screen === "passwordChange" ? <PasswordChangeScreen /> : null}
        {screen === "emailBinding" ? <EmailBindingScreen onSkipped={() => setSkips((count) => count + 1)} /> : null}
      </div>
    </AccountWindowFrame>
  );
}
