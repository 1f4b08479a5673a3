// The create page's model select over real settings where two services offer one model id: the select shows the
// record the draft's run resolves to, a record the pool dropped resolves again by model, and only a model the
// pool no longer offers at all is shown as the former configuration.
import { describe, expect, it } from "vitest";
import type { AppSettings } from "../../bridge/settingsRecords";
import { defaultDraftParameters } from "../../state/draft";
import { normalizeServiceSettings } from "../../state/settings/services";
import { profile, record, settingsWith } from "../../state/settings/testing/fixtures";
import { resolveVideoModel } from "../../state/videoModel";
import { modelSelect } from "./modelChoice";

const BUILT_IN = "video:builtin:seedance-2.0-fast-multi";
const OWN = "video:own:seedance-2.0-fast-multi";
const OWN_PRO = "video:own:seedance-1.0-pro";
// The managed channel's entry a draft keeps after the user left that channel for their own services.
const MANAGED_ENTRY = "video:managed:seedance-2.0-fast-multi::feature::video.generate";

// The built-in service is the active one; the pool's default is the same model at the user's own service.
function twoServices(defaultModelId = OWN): AppSettings {
  return normalizeServiceSettings(
    settingsWith({
      providerMode: "custom",
      videoApiServices: [profile("builtin", "seedance-video", { keyConfigured: true }), profile("own", "seedance-video", { keyConfigured: true })],
      activeVideoApiServiceId: "builtin",
      modelLibrary: [
        record("video", "builtin", "seedance-2.0-fast-multi", { capabilities: ["video-generation"], name: "Seedance 2.0 Fast" }),
        record("video", "own", "seedance-2.0-fast-multi", { capabilities: ["video-generation"] }),
        record("video", "own", "seedance-1.0-pro", { capabilities: ["video-generation"] }),
      ],
      modelPools: [{ featureId: "video.generate", modelIds: [BUILT_IN, OWN, OWN_PRO], defaultModelId: defaultModelId }],
    }),
  );
}

const parameters = (fields: object) => ({ ...defaultDraftParameters(), ...fields });

describe("the create page's model select", () => {
  it.each([
    ["a draft naming no model", parameters({}), OWN],
    ["a draft naming a record of the pool", parameters({ model: "seedance-2.0-fast-multi", modelRecordId: BUILT_IN }), BUILT_IN],
    // Written by the draft's resolution after a save: the record's own id, whose mode is not the draft's.
    ["a draft whose record left the pool, its model still offered", parameters({ model: "seedance-2.0-fast-multi", mode: "t2v", modelRecordId: MANAGED_ENTRY }), OWN],
    ["a draft naming only a model the default does not offer", parameters({ model: "seedance-1.0-pro" }), OWN_PRO],
  ])("shows the record the run uses for %s", (_, given, recordId) => {
    const settings = twoServices();
    const select = modelSelect(settings, given);
    expect(select.value).toBe(recordId);
    expect(select.options.map((option) => option.value)).toEqual([BUILT_IN, OWN, OWN_PRO]);
    expect(resolveVideoModel(settings, given)?.recordId).toBe(recordId);
  });

  it("prefers the active service's record of the model when the default is another model", () => {
    const settings = twoServices(OWN_PRO);
    const given = parameters({ model: "seedance-2.0-fast-t2v", mode: "t2v", modelRecordId: MANAGED_ENTRY });
    expect(modelSelect(settings, given).value).toBe(BUILT_IN);
    expect(resolveVideoModel(settings, given)?.recordId).toBe(BUILT_IN);
  });

  it("shows a model the pool no longer offers as the former configuration, chosen, and runs nothing", () => {
    const settings = twoServices();
    const given = parameters({ model: " seedance-2.0-mini-t2v ", modelRecordId: "video:gone:seedance-2.0-mini-multi" });
    const select = modelSelect(settings, given);
    expect(select.options[0]).toMatchObject({ label: "seedance-2.0-mini-t2v（原配置）", disabled: true });
    expect(select.value).toBe(select.options[0]!.value);
    expect(resolveVideoModel(settings, given)).toBeNull();
  });
});
