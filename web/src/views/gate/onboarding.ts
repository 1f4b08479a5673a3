// The once-per-user onboarding: whether it shows, and what its save does with the typed folder and key.

import type { AppSettings } from "../../bridge/settingsRecords";
import { activeService } from "../../state/settings/lookup";
import { trimText } from "../../state/settings/text";
import { readStoredText, writeStoredText } from "../../state/webStorage";

const DISMISSED_KEY = "vl-onboarding-dismissed";

export function onboardingKey(userId: string): string {
  return userId ? `${DISMISSED_KEY}:${userId}` : DISMISSED_KEY;
}

export function onboardingDismissed(storage: Storage | undefined, userId: string): boolean {
  return readStoredText(storage, onboardingKey(userId)) === "true";
}

export function dismissOnboarding(storage: Storage | undefined, userId: string): void {
  writeStoredText(storage, onboardingKey(userId), "true");
}

export const NO_VIDEO_SERVICE = "找不到默认视频服务，请稍后前往设置完成配置。";

export type OnboardingPlan =
  | { kind: "needFolder" }
  | { kind: "save"; settings: AppSettings; key: { serviceId: string; value: string } | null };

// The folder is the typed one, else the settings' one; a typed key goes to the active video service.
export function planOnboarding(settings: AppSettings, typedFolder: string, typedKey: string): OnboardingPlan {
  const folder = trimText(typedFolder) || trimText(settings.outputDirectory);
  if (!folder) return { kind: "needFolder" };
  const value = trimText(typedKey);
  let key = null;
  if (value) {
    const service = activeService(settings, "video");
    if (!service) throw new Error(NO_VIDEO_SERVICE);
    key = { serviceId: service.id, value };
  }
  return { kind: "save", settings: { ...settings, outputDirectory: folder }, key };
}
