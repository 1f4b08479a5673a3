// Wallet balances as the program answers them, for the poller's and the top bar's tests.

import type { ProviderWalletBalance, WalletBalance } from "../../bridge/workRecords";

export function walletBalance(amount: number | null, displayType = "CNY"): WalletBalance {
  return { amount, usedAmount: null, displayType, quota: 0, usedQuota: 0, totalAvailable: 0, username: "", group: "" };
}

export function walletEntry(serviceId: string, amount: number): ProviderWalletBalance {
  return { serviceId, providerName: `中转 ${serviceId}`, protocol: "seedance-video", balance: walletBalance(amount) };
}
