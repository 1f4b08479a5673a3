// The video model families the create page tells apart, and the Seedance 2.0 id rules the page shares with the
// page state.

import { trimText } from "../../lib/text";
import { parseSeedanceId } from "../../state/seedanceIds";
import { isWan3ReferenceModel } from "../../state/videoModel";

export { TIERS, buildSeedanceId, parseSeedanceId, rebuildModelId, type Mode, type Region, type SeedanceId, type Tier } from "../../state/seedanceIds";

export function isStandardSeedance(model: string | null | undefined): boolean {
  return parseSeedanceId(trimText(model ?? ""))?.tier === "standard";
}

// ---- families ----

export type ModelFamily = "wan" | "veo" | "vizuvo" | "seedance";

// The Wan 3.0 reference models are recognised by id whatever their service; Veo and VizuVO by the protocol
// the model is called with.
export function modelFamily(model: string | null | undefined, protocol: string): ModelFamily {
  if (isWan3ReferenceModel(model ?? "")) return "wan";
  if (protocol === "gemini-veo") return "veo";
  if (protocol === "vizuvo-video") return "vizuvo";
  return "seedance";
}

export const ownModelId = (model: string | null | undefined) => trimText(model ?? "").toLowerCase();

export const isVizuvoVeo = (model: string | null | undefined) => ["veo-3.1", "vo-3.1"].includes(ownModelId(model));
export const isVizuvoSeedanceOfficial = (model: string | null | undefined) => ownModelId(model) === "seedance-2-0-official";
export const isVizuvoSeedance25 = (model: string | null | undefined) =>
  ["seedance-2-5", "seedance-2-5-promo"].includes(ownModelId(model));
