import { describe, expect, it } from "vitest";
import { walletBalance as balance, walletEntry as entry } from "../../state/testing/wallets";
import { formatBalance, formatPoints, walletLabel, walletTitle } from "./wallet";

describe("balance texts", () => {
  it.each([
    [balance(12.5, "cny "), "¥12.50"],
    [balance(12.5, "JPY"), "JPY 12.50"],
    [balance(1234567.891, "USD"), "$1,234,567.89"],
    [balance(3, "eur"), "€3.00"],
    [balance(null), "--"],
  ])("%o reads %s", (value, text) => {
    expect(formatBalance(value)).toBe(text);
  });

  it("writes points with at most two decimals, and 0 when missing", () => {
    expect(formatPoints(12345.678)).toBe("12,345.68");
    expect(formatPoints(undefined)).toBe("0");
  });

  it("names the cached balances and their time when the last query failed", () => {
    const lastSuccess = new Date(2026, 0, 2, 3, 4, 5);
    const shown = { balances: [entry("a", 12.5), entry("b", 3)], loading: false, error: null, lastSuccess };
    expect(walletTitle(shown)).toBe("中转 a ¥12.50 · 中转 b ¥3.00 · 更新于 01/02 03:04:05 · 点击刷新");
    expect(walletTitle({ ...shown, error: "钱包接口请求过于频繁" })).toBe("钱包接口请求过于频繁 当前显示上次成功查询的余额（01/02 03:04:05）。");
    expect(walletTitle({ balances: [], loading: false, error: null, lastSuccess: null })).toBe("查询各供应商钱包余额");
    expect(walletLabel(shown)).toBe("供应商余额 中转 a ¥12.50 · 中转 b ¥3.00，点击刷新");
    expect(walletLabel({ ...shown, balances: [] })).toBe("供应商余额 暂无，点击刷新");
    expect(walletLabel({ ...shown, loading: true })).toBe("正在查询余额");
  });
});
