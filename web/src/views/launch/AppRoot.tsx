// The page's root: the launch screen until the page state is ready and its minimum time has passed, then the
// account gate around the workspace. The update dialog lives outside the gate, so an update can be offered on
// the sign-in screens too.

import { useEffect, useState } from "react";
import { useApp } from "../../state/AppProvider";
import { ToastViewport } from "../../state/notices/ToastViewport";
import { CanvasFollowUp } from "../canvas/CanvasFollowUp";
import { PageArea } from "../frame/PageArea";
import { ShellLayout } from "../frame/ShellLayout";
import { AccountGate } from "../gate/AccountGate";
import { OnboardingDialog } from "../gate/OnboardingDialog";
import { LaunchScreen } from "./LaunchScreen";
import { launchSteps, prefersReducedMotion, type LaunchPhase } from "./launchTiming";
import { UpdateDialog } from "./UpdateDialog";

function useLaunchPhase(settled: boolean): LaunchPhase {
  const [startedAt] = useState(() => performance.now());
  const [phase, setPhase] = useState<LaunchPhase>("visible");
  // Only the first time counts: the launch screen never comes back.
  const [wasSettled, setWasSettled] = useState(settled);
  if (settled && !wasSettled) setWasSettled(true);
  useEffect(() => {
    if (!wasSettled) return;
    const readyAt = performance.now();
    const timers = launchSteps(startedAt, readyAt, prefersReducedMotion()).map(({ phase: next, afterMs }) =>
      setTimeout(() => setPhase(next), afterMs),
    );
    return () => timers.forEach(clearTimeout);
  }, [wasSettled, startedAt]);
  return phase;
}

export function AppRoot() {
  const { ready, account, page } = useApp();
  const phase = useLaunchPhase(ready && !account.loading);
  return (
    <>
      {phase === "hidden" ? (
        <AccountGate>
          <ShellLayout>
            <PageArea page={page} />
          </ShellLayout>
          <OnboardingDialog />
          <CanvasFollowUp />
          <ToastViewport />
        </AccountGate>
      ) : (
        <LaunchScreen leaving={phase === "leaving"} />
      )}
      <UpdateDialog />
    </>
  );
}
