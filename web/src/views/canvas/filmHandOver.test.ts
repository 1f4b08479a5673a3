import { describe, expect, it } from "vitest";
import { readFilmRequest, withFilmNode } from "./filmHandOver";
import { image, node, project } from "./board/testBoard";

const film = image("film", { kind: "video", name: "成片.mp4", path: "/out/成片.mp4" });

describe("the film handed to the canvas", () => {
  it.each([
    ["a video with its project", { reference: film, canvasProjectId: "p1" }, { reference: film, canvasProjectId: "p1" }],
    ["a video from an editor project of its own", { reference: film, canvasProjectId: null }, { reference: film, canvasProjectId: null }],
    ["a picture", { reference: image("a"), canvasProjectId: "p1" }, null],
    ["no path", { reference: { ...film, path: "" } }, null],
    ["nothing readable", "成片", null],
  ])("reads %s", (_, stored, expected) => {
    expect(readFilmRequest(stored)).toEqual(expected);
  });

  it("adds one media node on the video board right of the others, and never a second one", () => {
    const board = project([node("p", "prompt", "video", { position: { x: 100, y: 40 } }), node("i", "result", "image", { position: { x: 5000, y: 0 } })]);
    const added = withFilmNode(board, film, "n1", "2026-05-01T00:00:00.000Z");
    const filmNode = added.nodes.at(-1)!;
    expect(filmNode).toMatchObject({ id: "n1", kind: "media", board: "video", references: [film], position: { x: 580, y: 40 } });
    expect(withFilmNode(added, film, "n2", "later")).toBe(added);
  });
});
