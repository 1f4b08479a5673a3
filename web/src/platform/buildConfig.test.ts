import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, type FakeBridge } from "../bridge/testing/fakeBridge";
import { platformBaseUrl } from "./buildConfig";

describe("platformBaseUrl", () => {
  let bridge: FakeBridge | undefined;
  afterEach(() => {
    bridge?.remove();
    vi.unstubAllEnvs();
  });

  it.each([
    { case: "the program's address wins over the page build's", given: "http://127.0.0.1:40123/", built: "https://p.example", expected: "http://127.0.0.1:40123" },
    { case: "an empty address from the program leaves the build's", given: "", built: "https://p.example/", expected: "https://p.example" },
    { case: "no address from the program leaves the build's", given: undefined, built: "https://p.example", expected: "https://p.example" },
  ])("$case", ({ given, built, expected }) => {
    vi.stubEnv("VITE_PLATFORM_BASE_URL", built);
    bridge = installFakeBridge();
    if (given !== undefined) window.__velmora = { ...window.__velmora!, platformBase: given };
    expect(platformBaseUrl()).toBe(expected);
  });
});
