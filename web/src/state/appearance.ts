// The settings' look applied to the document root: theme, type size, menu scale, accent colour and the frame's
// corner radius.

import type { AppSettings } from "../bridge/settingsRecords";

export interface Appearance {
  themeMode: string;
  theme: "dark" | "light";
  fontSize: string;
  variables: Record<string, string>;
}

const DEFAULT_ACCENT_RGB = "57, 152, 245"; // #3998f5

const clamp = (value: number, low: number, high: number, fallback: number) =>
  Number.isFinite(value) ? Math.min(high, Math.max(low, value)) : fallback;

export function accentRgb(color: string): string {
  const match = /^#([0-9a-fA-F]{2})([0-9a-fA-F]{2})([0-9a-fA-F]{2})$/.exec(color);
  if (!match) return DEFAULT_ACCENT_RGB;
  return match.slice(1).map((pair) => String(parseInt(pair, 16))).join(", ");
}

type Look = Pick<AppSettings, "theme" | "fontScale" | "menuScale" | "accentColor">;

export function appearanceOf(settings: Look, systemDark: boolean, customFrame: boolean): Appearance {
  const dark = settings.theme === "dark" || (settings.theme === "system" && systemDark);
  const fontScale = clamp(settings.fontScale, 0.95, 1.3, 1);
  const menuScale = clamp(settings.menuScale, 0.85, 1.25, 1);
  return {
    themeMode: settings.theme,
    theme: dark ? "dark" : "light",
    fontSize: `${16 * fontScale}px`,
    variables: {
      "--menu-scale": String(menuScale),
      "--menu-width": `${246 * menuScale}px`,
      "--menu-item-height": `${45 * menuScale}px`,
      "--accent": settings.accentColor,
      "--accent-rgb": accentRgb(settings.accentColor),
      "--frame-radius": customFrame ? "24px" : "0px",
    },
  };
}

const DARK_SCHEME = "(prefers-color-scheme: dark)";

function applyTo(root: HTMLElement, look: Appearance): void {
  root.dataset.themeMode = look.themeMode;
  root.dataset.theme = look.theme;
  root.style.fontSize = look.fontSize;
  for (const [name, value] of Object.entries(look.variables)) root.style.setProperty(name, value);
}

// Applies the look now and, for the "system" theme, again whenever the system's scheme changes. Answers the
// function that stops following it.
export function applyAppearance(settings: Look, root: HTMLElement = document.documentElement): () => void {
  const media = typeof window.matchMedia === "function" ? window.matchMedia(DARK_SCHEME) : undefined;
  // The window frame's own code decides the frame once and marks it on the root.
  const apply = () => applyTo(root, appearanceOf(settings, media?.matches === true, root.dataset.windowFrame === "custom"));
  apply();
  if (!media || settings.theme !== "system") return () => undefined;
  media.addEventListener("change", apply);
  return () => media.removeEventListener("change", apply);
}
