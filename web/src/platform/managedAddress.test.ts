// The managed channel's address follows the program's rule for a session's platform address.
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { managedChannelAddress } from "./managedAddress";

const BUILT_IN = "http://127.0.0.1:47613";
beforeEach(() => vi.stubEnv("VITE_PLATFORM_BASE_URL", BUILT_IN + "/"));
afterEach(() => vi.unstubAllEnvs());

it.each([
  ["", BUILT_IN],
  ["https://platform.example/velmora-api/", "https://platform.example/velmora-api"],
  ["HTTPS://Platform.Example", "HTTPS://Platform.Example"],
  ["http://127.0.0.1:5173", "http://127.0.0.1:5173"],
  ["http://localhost:8080/api", "http://localhost:8080/api"],
  ["http://[::1]:8080", "http://[::1]:8080"],
  // Where the token would travel in clear, or to someone's account, the program keeps the built-in address.
  ["http://platform.example/velmora-api", BUILT_IN],
  ["http://127.0.0.1.evil.example", BUILT_IN],
  ["https://user:secret@platform.example", BUILT_IN],
  ["ftp://platform.example", BUILT_IN],
  ["platform.example", BUILT_IN],
  [" https://platform.example", BUILT_IN],
  ["https://platform.example/a b", BUILT_IN],
])("a session naming %j is saved with %j", (apiBaseUrl, expected) => {
  expect(managedChannelAddress({ apiBaseUrl })).toBe(expected);
});
