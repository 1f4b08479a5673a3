// Service keys, connection tests, model discovery and wallets: all scoped to the signed-in account.

import { trimText } from "../../lib/text";
import { call, expectedAccountId } from "../pageCommands";
import type { ApiServiceProfile } from "../settingsRecords";
import type { ConnectionTestResult, ProviderWalletBalance } from "../workRecords";

type AccountId = string | null | undefined;

export async function storeServiceSecret(accountId: AccountId, serviceId: string, value: string): Promise<boolean> {
  const id = trimText(serviceId);
  if (!id) throw new Error("缺少 API 服务标识。");
  return call<boolean>("store_service_secret", { serviceId: id, value, expectedAccountId: expectedAccountId(accountId) });
}

// The ids among `serviceIds` that hold a key.
export async function serviceSecretStatuses(accountId: AccountId, serviceIds: readonly string[]): Promise<string[]> {
  const ids = [...new Set(serviceIds.map(trimText).filter(Boolean))];
  if (ids.length === 0) return [];
  return call<string[]>("service_secret_statuses", { serviceIds: ids, expectedAccountId: expectedAccountId(accountId) });
}

export async function removeServiceSecret(accountId: AccountId, serviceId: string): Promise<void> {
  const id = trimText(serviceId);
  if (!id) return;
  await call<null>("remove_service_secret", { serviceId: id, expectedAccountId: expectedAccountId(accountId) });
}

export interface ConnectionTestTarget {
  serviceId: string;
  baseUrl: string;
  protocol: string;
}

export async function testSeedanceConnection(accountId: AccountId, target: ConnectionTestTarget) {
  return call<ConnectionTestResult>("test_seedance_connection", {
    apiBaseUrl: target.baseUrl,
    protocol: target.protocol,
    serviceId: target.serviceId,
    expectedAccountId: expectedAccountId(accountId),
  });
}

export async function testOpenAiConnection(accountId: AccountId, target: ConnectionTestTarget, model: string) {
  return call<ConnectionTestResult>("test_open_ai_connection", {
    openAiBaseUrl: target.baseUrl,
    openAiModel: model,
    protocol: target.protocol,
    serviceId: target.serviceId,
    expectedAccountId: expectedAccountId(accountId),
  });
}

export async function testImageAiConnection(accountId: AccountId, target: ConnectionTestTarget, model: string) {
  return call<ConnectionTestResult>("test_image_ai_connection", {
    imageAiBaseUrl: target.baseUrl,
    imageAiModel: model,
    protocol: target.protocol,
    serviceId: target.serviceId,
    expectedAccountId: expectedAccountId(accountId),
  });
}

export async function discoverServiceModels(accountId: AccountId, profile: ApiServiceProfile): Promise<string[]> {
  return call<string[]>("discover_service_models", {
    serviceId: profile.id,
    baseUrl: profile.baseUrl,
    protocol: profile.protocol,
    expectedAccountId: expectedAccountId(accountId),
  });
}

export async function queryWalletBalances(accountId: AccountId): Promise<ProviderWalletBalance[]> {
  return call<ProviderWalletBalance[]>("query_wallet_balances", { expectedAccountId: expectedAccountId(accountId) });
}
