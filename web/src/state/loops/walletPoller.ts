// The polling of the wallet balances of the user's own relay services, shown in the top bar in the custom mode,
// and the rule for which services have a wallet.

import type { AppSettings } from "../../bridge/settingsRecords";
import type { ProviderWalletBalance } from "../../bridge/workRecords";
import { errorText } from "../../lib/errorText";
import { isManagedServiceId } from "../settings/features";
import { allServices } from "../settings/lookup";
import { Store } from "../store";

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

export interface WalletState {
  balances: ProviderWalletBalance[];
  loading: boolean;
  error: string | null;
  lastSuccess: Date | null;
}

export const EMPTY_WALLET: WalletState = { balances: [], loading: false, error: null, lastSuccess: null };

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
