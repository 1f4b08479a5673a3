import { afterEach, describe, expect, it } from "vitest";
import { localMediaUrl } from "./media";

const base = "http://127.0.0.1:41234/3f9c0a";

afterEach(() => {
  delete window.__velmora;
});

describe("localMediaUrl", () => {
  it("appends the absolute path with every name percent-encoded to the server's prefix", () => {
    window.__velmora = { mediaBase: base, invoke: async () => undefined, listen: async () => () => undefined };
    expect(localMediaUrl("/home/u/视频/a b#1?.mp4")).toBe(
      base + "/home/u/%E8%A7%86%E9%A2%91/a%20b%231%3F.mp4",
    );
    expect(localMediaUrl("/tmp//x/100%.png")).toBe(base + "/tmp/x/100%25.png");
  });

  it("leaves the path alone in a browser preview", () => {
    expect(localMediaUrl("/tmp/a.png")).toBe("/tmp/a.png");
  });
});
