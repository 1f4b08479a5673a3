import { describe, expect, it } from "vitest";
import { imageRunInput } from "./imageRun";
import { reuseDecision, type ReuseModel } from "./reuse";
import { image, project } from "./testBoard";

const work = {
  id: "w1", title: "晚霞", prompt: "把天空换成晚霞", createdAt: "2026-01-01T00:00:00Z", model: "seedream-4", modelRecordId: "rec-1",
  source: "edit", apiServiceId: "svc", apiBaseUrl: "https://api.example/v1",
  parameters: { size: "16:9", resolution: "4k", protocol: "seedance-image", requestSize: "16:9", quality: null },
  output: image("out"), references: [image("r1"), image("r2")],
  remoteId: null, costAmount: null, costCurrency: null, costSource: null, favorite: false, tags: [],
};
const found: ReuseModel = { model: "seedream-4", modelRecordId: "rec-1", found: true };
const decide = (text: string | null, account = "u1", model = found) => {
  let id = 0;
  return reuseDecision(text, account, () => model, () => `id-${++id}`, "2026-02-01T00:00:00Z");
};
const request = (body: unknown) => JSON.stringify(body);

describe("reusing a library image on the canvas", () => {
  it.each([
    ["no request", null, "u1", { kind: "ignore" }],
    ["no signed-in account", request({ accountId: "u1", work }), "", { kind: "ignore" }],
    ["another account", request({ accountId: "u2", work }), "u1", { kind: "ignore" }],
    ["unreadable text", "{", "u1", { kind: "ignore" }],
    ["no prompt", request({ accountId: "u1", work: { ...work, prompt: null } }), "u1", { kind: "refuse", message: "作品参数不完整，无法复用。" }],
    ["no parameters", request({ accountId: "u1", work: { ...work, parameters: "16:9" } }), "u1", { kind: "refuse", message: "作品参数不完整，无法复用。" }],
    ["no references", request({ accountId: "u1", work: { ...work, references: undefined } }), "u1", { kind: "refuse", message: "作品参数不完整，无法复用。" }],
  ] as const)("%s", (_, text, account, expected) => {
    expect(decide(text, account)).toEqual(expected);
  });

  it("builds a prompt feeding an image node, with a media node of copied references, that can run as it stands", () => {
    const decision = decide(request({ accountId: "u1", work }));
    if (decision.kind !== "board") throw new Error(decision.kind);
    const { board } = decision;
    expect(board.name).toBe("晚霞 副本");
    expect(board.nodes.map((node) => [node.kind, node.board, node.collapsed])).toEqual([
      ["media", "image", true],
      ["prompt", "image", true],
      ["result", "image", true],
    ]);
    const [media, prompt, output] = board.nodes;
    expect(prompt.prompt).toBe("把天空换成晚霞");
    expect(output.imageParameters).toEqual({ size: "16:9", resolution: "4k", model: "seedream-4", modelRecordId: "rec-1" });
    expect(media.references!.map((reference) => reference.path)).toEqual(["/m/r1.png", "/m/r2.png"]);
    expect(media.references!.map((reference) => reference.id)).not.toContain("r1");
    // The references reach the image node through the prompt, as the board's own rules see them.
    const run = imageRunInput(project(board.nodes, board.links), output.id, { from: "node" }, (feature) => ({
      feature,
      poolEmpty: false,
      record: { modelId: "seedream-4", recordId: "rec-1", protocol: "seedance-image", managed: false, hasKey: true },
    }));
    expect(run).toMatchObject({ ok: true, input: { archivePrompt: "把天空换成晚霞", size: "16:9", resolution: "4k" } });
    if (run.ok) expect(run.input.images.map((reference) => reference.path)).toEqual(["/m/r1.png", "/m/r2.png"]);
  });

  it("leaves out the media node when the work had no references and says when its model is gone", () => {
    const decision = decide(request({ accountId: "u1", work: { ...work, references: [] } }), "u1", { model: "other", modelRecordId: "rec-9", found: false });
    if (decision.kind !== "board") throw new Error(decision.kind);
    expect(decision.board.nodes.map((node) => node.kind)).toEqual(["prompt", "result"]);
    expect(decision.board.links).toHaveLength(1);
    expect(decision.board.modelFound).toBe(false);
  });
});
