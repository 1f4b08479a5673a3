// What the top bar shows of the money the user can still spend: the account's points in the default mode, the
// wallet balances of the user's own relay services in the custom mode, and the polling of those balances.

import type { AppSettings } from "../../bridge/settingsRecords";
import type { ProviderWalletBalance, WalletBalance } from "../../bridge/workRecords";
import { errorText } from "../../lib/errorText";
import { isManagedServiceId } from "../../state/settings/features";
import { allServices } from "../../state/settings/lookup";
import { Store } from "../../state/store";

export const WALLET_POLL_MS = 300_000;
export const WALLET_KEY_MISSING = "请先配置 API 服务的 API Key";

// The same rule as the program's: the user's own services that speak a Seedance relay protocol.
export function walletServices(settings: AppSettings) {
  return allServices(settings).filter((profile) => !isManagedServiceId(profile.id) && profile.protocol.startsWith("seedance-"));
}

export function hasWalletWithKey(settings: AppSettings): boolean {
  return walletServices(settings).some((profile) => profile.keyConfigured);
}

// Changes whenever a balance-capable service is added, removed, or changes its id, protocol, address or key flag.
export function walletServicesSignature(settings: AppSettings): string {
  return JSON.stringify(walletServices(settings).map((p) => [p.id, p.protocol, p.baseUrl, p.keyConfigured]));
}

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

export interface WalletState {
  balances: ProviderWalletBalance[];
  loading: boolean;
  error: string | null;
  lastSuccess: Date | null;
}

export const EMPTY_WALLET: WalletState = { balances: [], loading: false, error: null, lastSuccess: null };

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

// What decides whether and what the wallet chip queries.
export interface WalletContext {
  userId: string;
  mode: string;
  usable: boolean; // a balance-capable service with a key exists
  services: string; // walletServicesSignature
}

export interface WalletPollerDeps {
  query(userId: string): Promise<ProviderWalletBalance[]>;
  notifyFailure(text: string): void;
  now(): Date;
}

// One query at a time; a change of user, mode or services makes every answer of before worthless.
export class WalletPoller {
  private readonly store = new Store<WalletState>(EMPTY_WALLET);
  private context: WalletContext = { userId: "", mode: "default", usable: false, services: "" };
  private generation = 0;
  private inFlight = false;
  private timer: ReturnType<typeof setInterval> | undefined;

  constructor(private readonly deps: WalletPollerDeps) {}

  readonly getState = this.store.get;
  readonly subscribe = this.store.subscribe;

  private set(changes: Partial<WalletState>): void {
    this.store.set(changes);
  }

  private queryable(): boolean {
    const { userId, mode, usable } = this.context;
    return mode === "custom" && Boolean(userId) && usable;
  }

  // Called whenever the user, the mode, the existence of a usable service or the set of services changed.
  configure(context: WalletContext): void {
    this.context = context;
    this.generation += 1;
    this.inFlight = false;
    this.stopTimer();
    const custom = context.mode === "custom";
    this.set({ balances: [], lastSuccess: null, loading: false, error: custom && !this.queryable() ? WALLET_KEY_MISSING : null });
    if (!this.queryable()) return;
    void this.query("poll");
    this.timer = setInterval(() => void this.query("poll"), WALLET_POLL_MS);
  }

  async query(trigger: "poll" | "click"): Promise<void> {
    if (!this.queryable()) {
      this.set({ balances: [], lastSuccess: null, error: this.context.mode === "custom" ? WALLET_KEY_MISSING : null });
      return;
    }
    if (this.inFlight) return;
    const generation = ++this.generation;
    this.inFlight = true;
    this.set({ loading: true });
    try {
      const balances = await this.deps.query(this.context.userId);
      if (generation !== this.generation) return;
      this.set({ balances, error: null, lastSuccess: this.deps.now() });
    } catch (error) {
      if (generation !== this.generation) return;
      const text = errorText(error);
      this.set({ error: text });
      if (trigger === "click") this.deps.notifyFailure(text);
    } finally {
      if (generation === this.generation) {
        this.inFlight = false;
        this.set({ loading: false });
      }
    }
  }

  private stopTimer(): void {
    if (this.timer !== undefined) clearInterval(this.timer);
    this.timer = undefined;
  }

  stop(): void {
    this.generation += 1;
    this.inFlight = false;
    this.stopTimer();
  }
}
