import { describe, expect, it } from "vitest";
import type { MediaReference } from "../../bridge/workRecords";
import { keptComposition, withEditedImage } from "./canvasHandOver";
import type { Composition } from "./composition";
import { readTarget } from "./composition";
import { svgDocument } from "./exporting";

const reference = (id: string, kind = "image"): MediaReference => ({
  id,
  name: `${id}.png`,
  path: `/p/${id}.png`,
  kind,
  size: 1,
  alias: null,
  role: null,
  editHistory: [],
  previewRequired: false,
});

describe("the hand-over with the canvas", () => {
  const edited = reference("edited");
  it.each([
    ["an image output is replaced", { resultOutput: reference("out") }, { resultOutput: edited }],
    ["the first image of a media node is replaced", { references: [reference("clip", "video"), reference("a"), reference("b")] }, { references: [reference("clip", "video"), edited, reference("b")] }],
    ["a node without an image gains it", { references: [reference("clip", "video")] }, { references: [reference("clip", "video"), edited] }],
  ])("%s", (_, node, expected) => {
    expect(withEditedImage(node, edited)).toEqual(expected);
  });

  it("keeps the layers with the image they made, and gives them back only for that image", () => {
    const composition = { width: 40, height: 30, layers: [], strokes: [], guides: [] } as unknown as Composition;
    const node = withEditedImage({ resultOutput: reference("out") }, edited, composition);
    expect(node).toEqual({ resultOutput: edited, layerComposition: { referenceId: "edited", composition } });
    expect(keptComposition(node, edited)).toBe(composition);
    expect(keptComposition(node, reference("out"))).toBeUndefined();
    // An image replaced by another edit without layers loses the old image's layers only for the new one.
    const again = withEditedImage(node, reference("newer"));
    expect(keptComposition(again, reference("newer"))).toBeUndefined();
    expect(keptComposition(undefined, edited)).toBeUndefined();
    expect(keptComposition({ layerComposition: { referenceId: "edited", composition: "broken" } }, edited)).toBeUndefined();
  });

  it("reads only targets that name the project, the node and a picture", () => {
    expect(readTarget({ projectId: "p", nodeId: "n", reference: edited })).toEqual({ projectId: "p", nodeId: "n", reference: edited, composition: undefined });
    expect(readTarget({ projectId: "p", reference: edited })).toBeNull();
    expect(readTarget({ projectId: "p", nodeId: "n", reference: { ...edited, path: "" } })).toBeNull();
  });

  it("wraps the composed PNG in an SVG of the composition's size", () => {
    expect(svgDocument({ width: 30, height: 20 }, "data:image/png;base64,AAAA")).toBe(
      '<svg xmlns="http://www.w3.org/2000/svg" width="30" height="20" viewBox="0 0 30 20"><image href="data:image/png;base64,AAAA" x="0" y="0" width="30" height="20"/></svg>',
    );
  });
});
