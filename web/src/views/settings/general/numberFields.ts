// The numbers the user types on the settings page. Each field offers only its own range and the value is
// brought into it before a save, so a save never fails on a number the settings record cannot hold.

export interface NumberRange {
  min: number;
  max: number;
  step: number;
  // What an empty or unreadable entry becomes.
  fallback: number;
}

export const CONCURRENCY_RANGE: NumberRange = { min: 1, max: 5, step: 1, fallback: 3 };
export const LOG_RETENTION_RANGE: NumberRange = { min: 1, max: 365, step: 1, fallback: 30 };
export const AUTOSAVE_RANGE: NumberRange = { min: 10, max: 3600, step: 10, fallback: 10 };

// A whole number inside the range; fractions are rounded, anything that is not a number takes the fallback.
export function clampToRange(value: unknown, range: NumberRange): number {
  const number = typeof value === "string" ? (value.trim() === "" ? NaN : Number(value)) : Number(value);
  if (typeof value === "boolean" || value === null || !Number.isFinite(number)) return range.fallback;
  return Math.min(range.max, Math.max(range.min, Math.round(number)));
}

// ---- canvas autosave ----

export const CUSTOM_AUTOSAVE = "custom";
export const CUSTOM_AUTOSAVE_START_SECONDS = 300;

export const AUTOSAVE_CHOICES: readonly { value: number; label: string }[] = [
  { value: 30, label: "30 秒" },
  { value: 60, label: "1 分钟" },
  { value: 180, label: "3 分钟" },
  { value: 600, label: "10 分钟" },
];
export const CUSTOM_AUTOSAVE_LABEL = "自定义";

// The choice a stored interval shows as: one of the four, or the custom one.
export function autosaveChoice(seconds: number): number | typeof CUSTOM_AUTOSAVE {
  return AUTOSAVE_CHOICES.some((choice) => choice.value === seconds) ? seconds : CUSTOM_AUTOSAVE;
}

export function formatInterval(seconds: number): string {
  if (seconds < 60) return `${seconds} 秒`;
  const minutes = Math.floor(seconds / 60);
  const rest = seconds % 60;
  return rest === 0 ? `${minutes} 分钟` : `${minutes} 分 ${rest} 秒`;
}
