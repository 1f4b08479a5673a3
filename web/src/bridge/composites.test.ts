import { afterEach, describe, expect, it, vi } from "vitest";
import { COMPOSITE_PART_BYTES, sendCanvasComposite } from "./composites";

afterEach(() => vi.unstubAllGlobals());

// A program that takes parts as the shell does: 202 until the last, then the reference (or a refusal).
function fakeProgram(last: () => Response) {
  const sent: { query: URLSearchParams; bytes: Uint8Array }[] = [];
  vi.stubGlobal(
    "fetch",
    vi.fn(async (address: string, init: RequestInit) => {
      const query = new URL(address, "velmora://app/").searchParams;
      const bytes = (init.body as Uint8Array).slice();
      sent.push({ query, bytes });
      const done = Number(query.get("offset")) + bytes.length >= Number(query.get("total"));
      return done ? last() : new Response("", { status: 202 });
    }),
  );
  return sent;
}

describe("sendCanvasComposite", () => {
  it("sends the bytes in consecutive parts of one upload and answers the program's reference", async () => {
    const reference = { id: "r", name: "图层 1.png", path: "/out/图层合成/x.png", kind: "image", size: 5 };
    const sent = fakeProgram(() => Response.json(reference));
    const bytes = new Uint8Array(2 * COMPOSITE_PART_BYTES + 3).map((_, at) => at % 251);
    expect(await sendCanvasComposite(bytes, "图层 1&2")).toEqual(reference);
    expect(sent.map(({ query }) => [query.get("offset"), query.get("total"), query.get("name")])).toEqual([
      ["0", String(bytes.length), "图层 1&2"],
      [String(COMPOSITE_PART_BYTES), String(bytes.length), "图层 1&2"],
      [String(2 * COMPOSITE_PART_BYTES), String(bytes.length), "图层 1&2"],
    ]);
    expect(new Set(sent.map(({ query }) => query.get("upload"))).size).toBe(1);
    expect(Buffer.concat(sent.map((part) => part.bytes)).equals(bytes)).toBe(true);
  });

  it("rejects with the program's text as a bare string, as a refused command does", async () => {
    fakeProgram(() => new Response("合成结果必须是 PNG 图片。", { status: 415 }));
    await expect(sendCanvasComposite(new Uint8Array([1, 2, 3]), "n")).rejects.toBe("合成结果必须是 PNG 图片。");
  });
});
