// What the top bar shows of the money the user can still spend: the account's points in the default mode and the
// wallet balances of the user's own relay services in the custom mode.

import type { WalletBalance } from "../../bridge/workRecords";
import type { WalletState } from "../../state/loops/walletPoller";

const CURRENCY_SIGNS: Record<string, string> = { CNY: "¥", USD: "$", EUR: "€" };

export function formatBalance(balance: WalletBalance | null | undefined): string {
  if (!balance || typeof balance.amount !== "number" || !Number.isFinite(balance.amount)) return "--";
  const code = (balance.displayType ?? "").trim().toUpperCase();
  const prefix = CURRENCY_SIGNS[code] ?? (code ? code + " " : "");
  return prefix + balance.amount.toLocaleString("zh-CN", { minimumFractionDigits: 2, maximumFractionDigits: 2 });
}

export function formatPoints(points: unknown): string {
  const value = typeof points === "number" && Number.isFinite(points) ? points : 0;
  return value.toLocaleString("zh-CN", { maximumFractionDigits: 2 });
}

export function formatQueryTime(date: Date): string {
  return date.toLocaleString("zh-CN", {
    month: "2-digit",
    day: "2-digit",
    hour: "2-digit",
    minute: "2-digit",
    second: "2-digit",
  });
}

function entries(state: WalletState): string {
  return state.balances.map((entry) => `${entry.providerName} ${formatBalance(entry.balance)}`).join(" · ");
}

export function walletTitle(state: WalletState): string {
  const shown = state.balances.length > 0;
  if (state.error) {
    const cached = shown && state.lastSuccess ? ` 当前显示上次成功查询的余额（${formatQueryTime(state.lastSuccess)}）。` : "";
    return state.error + cached;
  }
  if (!shown) return "查询各供应商钱包余额";
  const time = state.lastSuccess ? ` · 更新于 ${formatQueryTime(state.lastSuccess)}` : "";
  return `${entries(state)}${time} · 点击刷新`;
}

export function walletLabel(state: WalletState): string {
  if (state.loading) return "正在查询余额";
  return `供应商余额 ${state.balances.length > 0 ? entries(state) : "暂无"}，点击刷新`;
}
