// The once-per-user onboarding: whether it shows, and what its save does with the typed folder and key.

import type { AppSettings } from "../../bridge/settingsRecords";
import { isManagedServiceId } from "../../state/settings/features";
import { activeService, serviceList } from "../../state/settings/lookup";
import { trimText } from "../../lib/text";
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

// The service a typed key is for: the active video service, unless that is the platform's managed one, whose
// key is the session itself and which refuses keys; then the user's own default video service (the first of
// the list that is not managed).
function keyedVideoService(settings: AppSettings) {
  const active = activeService(settings, "video");
  if (active && !isManagedServiceId(active.id)) return active;
  return serviceList(settings, "video").find((profile) => !isManagedServiceId(profile.id));
}

// The folder is the typed one, else the settings' one; a typed key goes to the video service above.
export function planOnboarding(settings: AppSettings, typedFolder: string, typedKey: string): OnboardingPlan {
  const folder = trimText(typedFolder) || trimText(settings.outputDirectory);
  if (!folder) return { kind: "needFolder" };
  const value = trimText(typedKey);
  let key = null;
  if (value) {
    const service = keyedVideoService(settings);
    if (!service) throw new Error(NO_VIDEO_SERVICE);
    key = { serviceId: service.id, value };
  }
  return { kind: "save", settings: { ...settings, outputDirectory: folder }, key };
}
