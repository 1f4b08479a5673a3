// The facts of an added file as the media element gives them, over a stand-in element that announces its metadata
// and its size in the order WebKit's player may use.
import { afterEach, describe, expect, it, vi } from "vitest";
import type { MediaReference } from "../../bridge/workRecords";
import { readMediaFacts, VIDEO_SIZE_WAIT_MS } from "./mediaFacts";

const film: MediaReference = {
  id: "r1", name: "film.mp4", path: "/videos/film.mp4", kind: "video", size: 1, alias: null, role: null,
  editHistory: [], previewRequired: false,
};

// A media element whose metadata and size the test sets and announces.
function standInElement() {
  const element = document.createElement("video");
  const facts = { duration: 3, videoWidth: 0, videoHeight: 0 };
  element.load = () => undefined; // jsdom plays nothing
  for (const key of Object.keys(facts) as (keyof typeof facts)[]) {
    Object.defineProperty(element, key, { get: () => facts[key] });
  }
  vi.spyOn(document, "createElement").mockReturnValueOnce(element);
  return { element, facts };
}

afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe("reading an added video's facts", () => {
  it("takes the size that is known with the metadata", async () => {
    const { element, facts } = standInElement();
    const read = readMediaFacts(film);
    Object.assign(facts, { videoWidth: 320, videoHeight: 240 });
    element.dispatchEvent(new Event("loadedmetadata"));
    await expect(read).resolves.toMatchObject({ duration: 3, width: 320, height: 240 });
  });

  it("waits for a size announced after the metadata", async () => {
    const { element, facts } = standInElement();
    const read = readMediaFacts(film);
    element.dispatchEvent(new Event("loadedmetadata"));
    Object.assign(facts, { videoWidth: 320, videoHeight: 240 });
    element.dispatchEvent(new Event("resize"));
    await expect(read).resolves.toMatchObject({ duration: 3, width: 320, height: 240 });
  });

  it("adds a video whose size never comes without one", async () => {
    vi.useFakeTimers();
    const { element } = standInElement();
    const read = readMediaFacts(film);
    element.dispatchEvent(new Event("loadedmetadata"));
    vi.advanceTimersByTime(VIDEO_SIZE_WAIT_MS);
    const facts = await read;
    expect(facts.duration).toBe(3);
    expect(facts.width).toBeUndefined();
  });
});
