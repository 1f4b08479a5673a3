// Test builds driven by WebDriver reach the account client from the outside, so the end-to-end tests sign in
// the way the page itself does. Absent from release builds; inert unless the web view is under automation.

import { signInWithPassword } from "./account";
import { loadStoredPlatformSession } from "./session";

declare global {
  interface Window {
    __velmoraAutomation?: object;
  }
}

if (import.meta.env.VITE_TEST_HOOKS === "1" && typeof navigator !== "undefined" && navigator.webdriver) {
  Object.defineProperty(window, "__velmoraAutomation", {
    value: Object.freeze({ signInWithPassword, loadStoredPlatformSession }),
  });
}
