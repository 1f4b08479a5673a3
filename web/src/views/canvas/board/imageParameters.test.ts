import { describe, expect, it } from "vitest";
import { normalImageSize, normalResolution, resolutionOptions, sizeOptions } from "./imageParameters";

const seedance = { protocol: "seedance-image", model: "seedream-4" };
const dalle2 = { protocol: "openai-image", model: "dall-e-2" };
const dalle3 = { protocol: "openai-image", model: "dall-e-3" };

describe("image node parameters", () => {
  it.each([
    [seedance, "16:9", "16:9"],
    [seedance, undefined, "auto"],
    [seedance, "1792x1024", "3:2"],
    [dalle3, "1024x1792", "2:3"],
    [dalle3, "16:9", "3:2"],
    [dalle3, "9:16", "2:3"],
    [dalle3, "auto", "1:1"],
    [dalle2, "16:9", "1:1"],
    [dalle2, "1:1", "1:1"],
  ])("%o takes size %s as %s", (facts, size, expected) => {
    expect(normalImageSize(size, facts)).toBe(expected);
    expect(sizeOptions(facts)).toContain(expected);
  });

  it.each([
    [seedance, "4k", "4k", ["1K", "2K", "4K"]],
    [seedance, undefined, "2k", ["1K", "2K", "4K"]],
    [{ protocol: "seedance-image", model: "models/Veveduda-Image-G2-T2I" }, "4k", "1k", ["1K"]],
    [{ protocol: "gemini-image", model: "gemini-2.5-flash-image-preview" }, "2k", "1k", ["1K"]],
    [{ protocol: "gemini-image", model: "nano-banana" }, "2k", "1k", ["1K"]],
    [{ protocol: "gemini-image", model: "nano-banana-pro" }, "4k", "4k", ["1K", "2K", "4K"]],
    [dalle2, "2k", "1k", ["标准"]],
    [dalle3, "4k", "2k", ["标准", "HD"]],
  ])("%o takes resolution %s as %s", (facts, resolution, expected, labels) => {
    expect(normalResolution(resolution, facts)).toBe(expected);
    expect(resolutionOptions(facts).map(([, label]) => label)).toEqual(labels);
  });
});
