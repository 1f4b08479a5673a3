// Which pool record a video output node generates with, over real settings: its own record, else the record
// of its model brought to its mode and region; a node without parameters starts from the settings' model.
import { describe, expect, it } from "vitest";
import type { AppSettings } from "../../bridge/settingsRecords";
import { defaultDraftParameters } from "../../state/draft";
import { normalizeServiceSettings } from "../../state/settings/services";
import { profile, record, settingsWith } from "../../state/settings/testing/fixtures";
import { imageModelChoice, imageModelOptions, shownImageModel, videoModelLookup, videoNodeDefaults } from "./imageModel";

const FAST = "video:vid:seedance-2.0-fast-multi";
const WAN = "video:wan:wan-3.0-r2v";

function settings(videoAiModel: string, keyed = ["vid", "wan"]): AppSettings {
  const normal = normalizeServiceSettings(
    settingsWith({
      providerMode: "custom",
      videoApiServices: [profile("vid", "seedance-video", { keyConfigured: keyed.includes("vid") }), profile("wan", "seedance-video", { keyConfigured: keyed.includes("wan") })],
      activeVideoApiServiceId: "vid",
      modelLibrary: [record("video", "vid", "seedance-2.0-fast-multi", { capabilities: ["video-generation"] }), record("video", "wan", "wan-3.0-r2v", { capabilities: ["video-generation"] })],
      modelPools: [{ featureId: "video.generate", modelIds: [FAST, WAN], defaultModelId: FAST }],
    }),
  );
  return { ...normal, videoAiModel };
}

describe("the video output node's model", () => {
  it.each([
    ["the settings' model when the pool holds it", "wan-3.0-r2v", { model: "wan-3.0-r2v", modelRecordId: WAN, mode: "multi", returnLastFrame: false }],
    ["the pool's default when it does not", "retired-model", { model: "seedance-2.0-fast-t2v", modelRecordId: FAST, mode: "t2v" }],
  ])("a node without parameters starts from %s", (_, videoAiModel, expected) => {
    expect(videoNodeDefaults(settings(videoAiModel))).toMatchObject(expected);
  });

  const parameters = (fields: object) => ({ ...defaultDraftParameters(), ...fields });
  it.each([
    ["its own record", parameters({ model: "x", modelRecordId: WAN }), WAN, true],
    ["the record of its model in its mode", parameters({ model: "seedance-2.0-fast-t2v", mode: "t2v", modelRecordId: "gone" }), FAST, true],
    ["no record for a model the pool lost", parameters({ model: "seedance-2.0-mini-t2v", modelRecordId: null }), null, false],
  ])("finds %s", (_, given, recordId, found) => {
    const lookup = videoModelLookup(settings("wan-3.0-r2v", ["vid"]), given);
    expect(lookup.record?.recordId ?? null).toBe(recordId);
    expect(lookup.poolEmpty).toBe(false);
    if (found) expect(lookup.record!.hasKey).toBe(recordId === FAST);
  });
});

// Two services offering one model id: what a node shows and what it runs with go by record, the pool's default
// record winning over the first record of that id.
describe("one model id offered by two services", () => {
  const SECOND_VIDEO = "video:wan:seedance-2.0-fast-multi";
  const videoSettings = (): AppSettings => {
    const normal = normalizeServiceSettings(
      settingsWith({
        providerMode: "custom",
        videoApiServices: [profile("vid", "seedance-video"), profile("wan", "seedance-video", { keyConfigured: true })],
        activeVideoApiServiceId: "vid",
        modelLibrary: [
          record("video", "vid", "seedance-2.0-fast-multi", { capabilities: ["video-generation"] }),
          record("video", "wan", "seedance-2.0-fast-multi", { capabilities: ["video-generation"] }),
        ],
        modelPools: [{ featureId: "video.generate", modelIds: [FAST, SECOND_VIDEO], defaultModelId: SECOND_VIDEO }],
      }),
    );
    return { ...normal, videoAiModel: "seedance-2.0-fast-multi" };
  };

  it("a new video output node takes the pool's default record, whose service has the key", () => {
    const settings = videoSettings();
    const defaults = videoNodeDefaults(settings);
    expect(defaults.modelRecordId).toBe(SECOND_VIDEO);
    expect(videoModelLookup(settings, defaults).record).toMatchObject({ recordId: SECOND_VIDEO, hasKey: true });
  });

  const FIRST_IMAGE = "image:img:fake-image-1";
  const SECOND_IMAGE = "image:img2:fake-image-1";
  const OTHER_IMAGE = "image:img:veveduda-image-nb-pro";
  const imageSettings = () =>
    normalizeServiceSettings(
      settingsWith({
        providerMode: "custom",
        imageApiServices: [profile("img", "openai-image", { keyConfigured: true }), profile("img2", "openai-image", { keyConfigured: true })],
        activeImageApiServiceId: "img",
        modelLibrary: [
          record("image", "img", "veveduda-image-nb-pro", { capabilities: ["image-generation"] }),
          record("image", "img", "fake-image-1", { capabilities: ["image-generation"] }),
          record("image", "img2", "fake-image-1", { capabilities: ["image-generation"] }),
        ],
        modelPools: [{ featureId: "image.generate", modelIds: [OTHER_IMAGE, FIRST_IMAGE, SECOND_IMAGE], defaultModelId: SECOND_IMAGE }],
      }),
    );

  it.each([
    ["names nothing", {}, SECOND_IMAGE],
    ["names only the model id", { model: "fake-image-1" }, SECOND_IMAGE],
    ["names its record", { model: "fake-image-1", modelRecordId: FIRST_IMAGE }, FIRST_IMAGE],
    ["names another model", { model: "veveduda-image-nb-pro" }, OTHER_IMAGE],
  ])("an image node that %s shows the record it runs with", (_, parameters, recordId) => {
    const settings = imageSettings();
    expect(shownImageModel(imageModelOptions(settings), parameters)?.recordId).toBe(recordId);
    expect(imageModelChoice(settings, "image.generate", parameters).record?.recordId).toBe(recordId);
  });
});
