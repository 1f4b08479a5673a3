// Lookups in the three service lists of a settings value.

import type { ApiServiceProfile, AppSettings, ServiceCategory } from "../../bridge/settingsRecords";
import { CATEGORIES, SERVICE_LIST_KEYS, isManagedServiceId } from "./features";

export function serviceList(settings: AppSettings, category: ServiceCategory): ApiServiceProfile[] {
  const list = settings[SERVICE_LIST_KEYS[category].list];
  return Array.isArray(list) ? list : [];
}

export function activeServiceId(settings: AppSettings, category: ServiceCategory): string {
  return settings[SERVICE_LIST_KEYS[category].active];
}

// The profile of the category's list with that id (the first one, compared exactly).
export function findService(settings: AppSettings, category: ServiceCategory, serviceId: string) {
  return serviceList(settings, category).find((profile) => profile.id === serviceId);
}

export function activeService(settings: AppSettings, category: ServiceCategory): ApiServiceProfile | undefined {
  return findService(settings, category, activeServiceId(settings, category));
}

export function allServices(settings: AppSettings): ApiServiceProfile[] {
  return CATEGORIES.flatMap((category) => serviceList(settings, category));
}

export function hasManagedService(settings: AppSettings): boolean {
  return allServices(settings).some((profile) => isManagedServiceId(profile.id));
}

export function hasServiceKey(settings: AppSettings, serviceId: string): boolean {
  return allServices(settings).some(
    (profile) => profile.id === serviceId && (profile.keyConfigured || isManagedServiceId(profile.id)),
  );
}
