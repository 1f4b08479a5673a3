// The page picks protocols by the backend's tables of cases, read from the backend's own fixture files, so a
// model never shows one protocol in the page and calls another.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { readRepositoryJson } from "../../bridge/testing/repoFiles";
import { inferModelProtocol, isExternalRelayHost, protocolCategory, recordProtocol } from "./protocols";

const RELAY_HOST = "relayhub.example";

const fixture = <T>(name: string) => readRepositoryJson<T[]>("src/services/testdata/" + name);

beforeEach(() => vi.stubEnv("VITE_EXTERNAL_RELAY_HOST", RELAY_HOST));
afterEach(() => vi.unstubAllEnvs());

describe("inferModelProtocol", () => {
  const cases = fixture<{ category: string; modelId: string; serviceProtocol: string; protocol: string }>(
    "protocol_inference.json",
  );

  it.each(cases)("$category / $modelId on $serviceProtocol gives $protocol", (c) => {
    expect(inferModelProtocol(c.category, c.modelId, c.serviceProtocol)).toBe(c.protocol);
  });
});

describe("recordProtocol", () => {
  const cases = fixture<{
    category: string;
    serviceProtocol: string;
    baseUrl: string;
    modelId: string;
    recordProtocol: string | null;
    protocolExplicit: boolean;
    protocol: string;
  }>("protocol_records.json");

  it.each(cases)("$category / $modelId ($recordProtocol) at $baseUrl gives $protocol", (c) => {
    const profile = { baseUrl: c.baseUrl.replace("{relay}", RELAY_HOST), protocol: c.serviceProtocol };
    const record = {
      category: c.category,
      modelId: c.modelId,
      protocol: c.recordProtocol,
      protocolExplicit: c.protocolExplicit,
    };
    expect(recordProtocol(profile, record)).toBe(c.protocol);
  });
});

describe("protocol identifiers", () => {
  it("are compared exactly", () => {
    expect(protocolCategory("openai-chat")).toBe("text");
    expect(protocolCategory("OpenAI-Chat")).toBeUndefined();
    expect(protocolCategory(" openai-chat")).toBeUndefined();
  });

  it("recognise the relay host in any letter case, as a subdomain, and in text that is no URL", () => {
    expect(isExternalRelayHost("https://API.RELAYHUB.EXAMPLE/v1")).toBe(true);
    expect(isExternalRelayHost("https://relayhub.example.evil.com/v1")).toBe(false);
    expect(isExternalRelayHost("https://notrelayhub.example/v1")).toBe(false);
    expect(isExternalRelayHost("relayhub.example/v1")).toBe(true);
  });
});
