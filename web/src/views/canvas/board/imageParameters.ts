// The sizes and resolutions an image node offers for its model, and a stored choice brought to one of them.
// OpenAI's DALL-E models know only a few sizes and qualities; a few models make only 1K pictures.

export const IMAGE_SIZES = ["auto", "1:1", "2:3", "3:2", "3:4", "4:3", "4:5", "5:4", "9:16", "16:9", "21:9"] as const;

export interface ImageModelFacts {
  protocol: string;
  model: string;
}

export function sizeOptions({ protocol, model }: ImageModelFacts): readonly string[] {
  if (protocol === "openai-image" && model === "dall-e-2") return ["1:1"];
  if (protocol === "openai-image" && model === "dall-e-3") return ["1:1", "2:3", "3:2"];
  return IMAGE_SIZES;
}

// The older pixel sizes read as ratios; a ratio the model does not offer falls to its family.
export function normalImageSize(size: string | undefined, facts: ImageModelFacts): string {
  const options = sizeOptions(facts);
  const stored = size === "1792x1024" ? "3:2" : size === "1024x1792" ? "2:3" : (size ?? "auto");
  if (options.includes(stored)) return stored;
  const [width, height] = stored.split(/[:x]/).map(Number);
  const family = width > height ? "3:2" : width < height ? "2:3" : null;
  return family && options.includes(family) ? family : options[0];
}

function makesOnly1k(model: string): boolean {
  const last = (model.split("/").pop() ?? "").toLowerCase();
  return last.startsWith("veveduda-image-g2-") || last.includes("gemini-2.5-flash-image") || last === "nano-banana";
}

// [value, label] pairs.
export function resolutionOptions({ protocol, model }: ImageModelFacts): readonly [string, string][] {
  if (protocol === "openai-image" && model === "dall-e-2") return [["1k", "标准"]];
  if (protocol === "openai-image" && model === "dall-e-3") return [["1k", "标准"], ["2k", "HD"]];
  if (makesOnly1k(model)) return [["1k", "1K"]];
  return [["1k", "1K"], ["2k", "2K"], ["4k", "4K"]];
}

export function normalResolution(resolution: string | undefined, facts: ImageModelFacts): string {
  if (makesOnly1k(facts.model)) return "1k";
  const options = resolutionOptions(facts).map(([value]) => value);
  const stored = resolution ?? "2k";
  return options.includes(stored) ? stored : options.includes("2k") ? "2k" : options[0];
}
