/// <reference types="vite/client" />
import { desktopBridge } from "../bridge/ipc";

// Addresses fixed when the program is built. CMake hands its cache variables to the page build as VITE_*
// variables; a page built without them (the test suites) simply has none. Read on every call so a test can set
// them with vi.stubEnv.

function buildValue(name: string): string {
  const value = (import.meta.env as Record<string, unknown>)[name];
  return typeof value === "string" ? value.trim() : "";
}

// The platform account service; empty means the page counts as not configured. Inside the program its bridge
// names the address of the run (a test build may point a run at a fake platform of its own); the page's build
// value serves where there is no program.
export function platformBaseUrl(): string {
  const url = desktopBridge()?.platformBase?.trim() || buildValue("VITE_PLATFORM_BASE_URL");
  return url.endsWith("/") ? url.slice(0, -1) : url;
}

// The relay behind the built-in model services.
export function relayBaseUrl(): string {
  return buildValue("VITE_RELAY_BASE_URL").replace(/\/+$/, "");
}

// The external model relay whose image protocol follows the model family.
export function externalRelayHost(): string {
  return buildValue("VITE_EXTERNAL_RELAY_HOST").toLowerCase();
}

// Only a development build served outside the program may imitate the platform (see preview.ts).
export function isDevelopmentBuild(): boolean {
  return import.meta.env.DEV === true;
}
