// The top bar's account points (default mode) or the wallet balances of the user's own relay services (custom
// mode), with the balances' polling.

import { Coins, Loader2, Wallet } from "lucide-react";
import { useEffect, useRef, useState, useSyncExternalStore } from "react";
import { queryWalletBalances } from "../../bridge/commands/services";
import { useApp } from "../../state/AppProvider";
import { isActiveTask } from "../../state/taskList";
import { WalletPoller, hasWalletWithKey, walletServicesSignature } from "../../state/loops/walletPoller";
import { formatBalance, formatPoints, walletLabel, walletTitle } from "./wallet";

export function PointsChip({ points }: { points: unknown }) {
  const text = formatPoints(points);
  return (
    <div className="vl-balance-chip" role="status" title="当前账号积分余额" aria-label={`当前积分 ${text}`}>
      <Coins size={15} aria-hidden="true" />
      <span className="vl-balance-chip__label">积分</span>
      <strong>{text}</strong>
    </div>
  );
}

function useWalletPoller(): WalletPoller {
  const { settings, account, tasks, notify } = useApp();
  const [poller] = useState(
    () =>
      new WalletPoller({
        query: queryWalletBalances,
        notifyFailure: (text) => notify("error", "余额查询失败", text),
        now: () => new Date(),
      }),
  );
  const userId = account.session?.user.id ?? "";
  const usable = hasWalletWithKey(settings);
  const services = walletServicesSignature(settings);
  useEffect(() => {
    poller.configure({ userId, mode: settings.providerMode, usable, services });
  }, [poller, userId, settings.providerMode, usable, services]);
  useEffect(() => () => poller.stop(), [poller]);

  // When the last running task ends, the balances are asked for at once.
  const running = tasks.filter(isActiveTask).length;
  const runningBefore = useRef(running);
  useEffect(() => {
    if (runningBefore.current > 0 && running === 0) void poller.query("poll");
    runningBefore.current = running;
  }, [poller, running]);
  return poller;
}

function WalletChip({ poller }: { poller: WalletPoller }) {
  const state = useSyncExternalStore(poller.subscribe, poller.getState);
  const cached = Boolean(state.error) && state.balances.length > 0;
  return (
    <button
      type="button"
      className={"vl-balance-chip vl-balance-chip--wallet" + (state.error ? " vl-balance-chip--error" : "")}
      title={walletTitle(state)}
      aria-label={walletLabel(state)}
      disabled={state.loading}
      onClick={() => void poller.query("click")}
    >
      {state.loading ? <Loader2 className="vl-spin" size={15} aria-hidden="true" /> : <Wallet size={15} aria-hidden="true" />}
      <span className="vl-balance-chip__label">余额</span>
      {state.balances.length === 0 ? (
        <strong>--</strong>
      ) : (
        state.balances.map((entry) => (
          <span key={entry.serviceId} className="vl-balance-chip__balance">
            <small>{entry.providerName}</small>
            <strong>{formatBalance(entry.balance)}</strong>
          </span>
        ))
      )}
      {cached ? <span className="vl-balance-chip__badge">缓存</span> : null}
    </button>
  );
}

export function BalanceChips() {
  const { settings, account } = useApp();
  const poller = useWalletPoller();
  const user = account.session?.user;
  if (!user) return null;
  if (settings.providerMode === "default") return <PointsChip points={user.points} />;
  if (settings.providerMode === "custom" && hasWalletWithKey(settings)) return <WalletChip poller={poller} />;
  return null;
}
