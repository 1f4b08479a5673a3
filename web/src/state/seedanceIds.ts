// Seedance 2.0 ids carry their tier, region and mode in the id itself. The program rebuilds the same ids, so a
// draft never asks for one model on the page and calls another.

import { trimText } from "../lib/text";
import { DEFAULT_VIDEO_MODEL } from "./settings/features";

export type Tier = "standard" | "fast" | "mini";
export type Region = "domestic" | "global";
export type Mode = "t2v" | "i2v" | "multi";

export const TIERS: readonly Tier[] = ["standard", "fast", "mini"];
const MODES: readonly string[] = ["t2v", "i2v", "multi"];

export interface SeedanceId {
  tier: Tier;
  region: Region;
  mode: Mode;
}

const SEEDANCE_PREFIX = "seedance-2.0-";
const GLOBAL_PART = "global-";

export function parseSeedanceId(model: string): SeedanceId | null {
  if (!model.startsWith(SEEDANCE_PREFIX)) return null;
  let rest = model.slice(SEEDANCE_PREFIX.length);
  const region: Region = rest.startsWith(GLOBAL_PART) ? "global" : "domestic";
  if (region === "global") rest = rest.slice(GLOBAL_PART.length);
  const dash = rest.lastIndexOf("-");
  if (dash < 0) return null;
  const tier = rest.slice(0, dash);
  const mode = rest.slice(dash + 1);
  if (!(TIERS as readonly string[]).includes(tier) || !MODES.includes(mode)) return null;
  return { tier: tier as Tier, region, mode: mode as Mode };
}

export function buildSeedanceId(tier: string, region: string, mode: string): string {
  return SEEDANCE_PREFIX + (region === "global" ? GLOBAL_PART : "") + tier + "-" + mode;
}

// Any model id brought to a mode and region: only Seedance 2.0 ids change; no id at all is the default model.
export function rebuildModelId(model: string | null | undefined, mode: string, region: string): string {
  const trimmed = trimText(model ?? "");
  if (!trimmed) return DEFAULT_VIDEO_MODEL;
  const parsed = parseSeedanceId(trimmed);
  return parsed ? buildSeedanceId(parsed.tier, region, mode) : trimmed;
}
