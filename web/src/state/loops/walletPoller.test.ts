import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ProviderWalletBalance } from "../../bridge/workRecords";
import { profile, settingsWith } from "../settings/testing/fixtures";
import { walletEntry as entry } from "../testing/wallets";
import { WALLET_KEY_MISSING, WalletPoller, hasWalletWithKey, walletServicesSignature, type WalletContext } from "./walletPoller";

describe("balance-capable services", () => {
  it("are the user's own Seedance relay services; the chip needs one with a key", () => {
    const withoutKey = settingsWith({
      videoApiServices: [profile("velmora-default-video", "seedance-video", { keyConfigured: true }), profile("relay", "seedance-video")],
      promptApiServices: [profile("openai", "openai-chat", { keyConfigured: true })],
    });
    expect(hasWalletWithKey(withoutKey)).toBe(false);
    const withKey = settingsWith({ videoApiServices: [profile("relay", "seedance-video", { keyConfigured: true })] });
    expect(hasWalletWithKey(withKey)).toBe(true);
    expect(walletServicesSignature(withKey)).not.toBe(walletServicesSignature(withoutKey));
  });
});

describe("the balance polling", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const custom: WalletContext = { userId: "u1", mode: "custom", usable: true, services: "s1" };

  function poller(query: (userId: string) => Promise<ProviderWalletBalance[]>) {
    const failures: string[] = [];
    const spy = vi.fn(query);
    const subject = new WalletPoller({ query: spy, notifyFailure: (text) => failures.push(text), now: () => new Date() });
    return { subject, failures, query: spy };
  }

  it("queries at once, then every 300 s, and stops on a change of mode", async () => {
    const { subject, query } = poller(async () => [entry("a", 1)]);
    subject.configure(custom);
    await vi.advanceTimersByTimeAsync(0);
    expect(query).toHaveBeenCalledTimes(1);
    expect(subject.getState().balances).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(300_000);
    expect(query).toHaveBeenCalledTimes(2);
    subject.configure({ ...custom, mode: "default" });
    expect(subject.getState()).toMatchObject({ balances: [], error: null, loading: false });
    await vi.advanceTimersByTimeAsync(600_000);
    expect(query).toHaveBeenCalledTimes(2);
  });

  it("sends nothing in the custom mode without a usable service, and says why", async () => {
    const { subject, query } = poller(async () => []);
    subject.configure({ ...custom, usable: false });
    await subject.query("click");
    expect(query).not.toHaveBeenCalled();
    expect(subject.getState().error).toBe(WALLET_KEY_MISSING);
  });

  it("keeps the old balances after a failing click, and only a click shows the failure", async () => {
    let fail = false;
    const { subject, failures } = poller(async () => {
      if (fail) throw "钱包接口请求过于频繁";
      return [entry("a", 5)];
    });
    subject.configure(custom);
    await vi.advanceTimersByTimeAsync(0);
    fail = true;
    await vi.advanceTimersByTimeAsync(300_000);
    expect(failures).toEqual([]);
    await subject.query("click");
    expect(failures).toEqual(["钱包接口请求过于频繁"]);
    expect(subject.getState()).toMatchObject({ error: "钱包接口请求过于频繁", loading: false });
    expect(subject.getState().balances).toHaveLength(1);
    expect(subject.getState().lastSuccess).not.toBeNull();
  });

  it("drops the answer of a query started before the user changed, and runs one query at a time", async () => {
    const answers: ((value: ProviderWalletBalance[]) => void)[] = [];
    const { subject, query } = poller(() => new Promise((resolve) => answers.push(resolve)));
    subject.configure(custom);
    await subject.query("click"); // dropped: the first is still running
    expect(query).toHaveBeenCalledTimes(1);
    subject.configure({ ...custom, userId: "u2" });
    answers[0]([entry("of-u1", 9)]);
    await vi.advanceTimersByTimeAsync(0);
    expect(subject.getState().balances).toEqual([]);
    answers[1]([entry("of-u2", 1)]);
    await vi.advanceTimersByTimeAsync(0);
    expect(subject.getState().balances.map((b) => b.serviceId)).toEqual(["of-u2"]);
    subject.stop();
  });
});
