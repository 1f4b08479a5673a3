// @vitest-environment node
// The bridge script the program injects into the page, run in a fresh DOM window against a fake message handler
// that plays the program's part.
import { readFileSync } from "node:fs";
import { JSDOM } from "jsdom";
import { describe, expect, it } from "vitest";
import type { VelmoraBridge } from "./ipc";

const script = readFileSync(new URL("../../../src/shell/bridge_script.js", import.meta.url), "utf8");

type Message = string | { call: string; bytes?: string; attachments?: Record<string, string> };

interface Posted {
  call: unknown[];
  bytes?: string;
  attachments?: Record<string, string>;
}

// What the program reads from a posted message.
function decode(message: Message): Posted {
  if (typeof message === "string") return { call: JSON.parse(message) };
  return { call: JSON.parse(message.call), bytes: message.bytes, attachments: message.attachments };
}

type Reply = (message: Posted) => Promise<string>;

// The page's window as the bridge script sees it: the shell's message handler in, the bridge object out (with
// the `deliver` entry the shell calls for events).
type ScriptWindow = Window &
  typeof globalThis & {
    webkit?: { messageHandlers: { velmora: { postMessage(message: Message): Promise<string> } } };
    __velmora?: VelmoraBridge & { deliver(event: string, json: string): void };
  };

function pageWith(reply: Reply) {
  const dom = new JSDOM("<!doctype html><html><body></body></html>", { runScripts: "outside-only" });
  const window = dom.window as unknown as ScriptWindow;
  const posted: Posted[] = [];
  window.webkit = {
    messageHandlers: {
      velmora: {
        postMessage(message: Message) {
          posted.push(decode(message));
          return reply(decode(message));
        },
      },
    },
  };
  dom.window.eval(script);
  return { window, bridge: window.__velmora!, posted };
}

describe("invoke", () => {
  it("sends the name and the JSON of the arguments and resolves with the decoded value", async () => {
    const { bridge, posted } = pageWith(async () => 'r{"id":"a","count":2}');
    await expect(bridge.invoke("get_task", { id: "a", nested: [1, null] })).resolves.toEqual({ id: "a", count: 2 });
    expect(posted[0]).toEqual({ call: ["get_task", { id: "a", nested: [1, null] }] });
  });

  it("sends an empty object when called without arguments", async () => {
    const { bridge, posted } = pageWith(async () => "rnull");
    await expect(bridge.invoke("bootstrap_app")).resolves.toBeNull();
    expect(posted[0].call).toEqual(["bootstrap_app", {}]);
  });

  it("rejects with the bare rejection string, never an Error object", async () => {
    const { bridge } = pageWith(async () => 'e"Command nope not found"');
    const rejection = await bridge.invoke("nope", {}).catch((value: unknown) => value);
    expect(rejection).toBe("Command nope not found");
    expect(typeof rejection).toBe("string");
  });

  it("turns a failure of the transport into a string as well", async () => {
    const { bridge } = pageWith(async () => {
      throw new Error("handler gone");
    });
    await expect(bridge.invoke("bootstrap_app", {}).catch((value: unknown) => value)).resolves.toBe("handler gone");
  });

  it("sends binary members beside the JSON and a binary payload as raw bytes, both as base64", async () => {
    const { window, bridge, posted } = pageWith(async () => "rnull");
    const all = new window.Uint8Array(70000).map((_: number, i: number) => i % 256);
    const args = { path: "/tmp/a.mp4", contents: all.subarray(1) };
    await bridge.invoke("plugin:fs|write_file", args);
    expect(posted[0].call).toEqual(["plugin:fs|write_file", { path: "/tmp/a.mp4" }]);
    expect(Buffer.from(posted[0].attachments!.contents, "base64")).toEqual(Buffer.from(all.subarray(1)));
    expect(Object.keys(args)).toEqual(["path", "contents"]);

    await bridge.invoke("save_settings", new window.Uint8Array([1, 2, 255]).buffer);
    expect(posted[1].call).toEqual(["save_settings"]);
    expect([...Buffer.from(posted[1].bytes!, "base64")]).toEqual([1, 2, 255]);
  });
});

describe("listen", () => {
  it("hands each event's payload to every handler of that event until it unlistens", async () => {
    const { bridge } = pageWith(async () => "rnull");
    const first: unknown[] = [];
    const second: unknown[] = [];
    const stopFirst = await bridge.listen("vl-upload-progress", (payload: unknown) => first.push(payload));
    await bridge.listen("vl-upload-progress", (payload: unknown) => second.push(payload));
    await bridge.listen("image-library-changed", () => first.push("wrong event"));

    bridge.deliver("vl-upload-progress", '{"stage":"uploading","index":1}');
    stopFirst();
    bridge.deliver("vl-upload-progress", '"</script><script>alert(1)</script>"');

    expect(first).toEqual([{ stage: "uploading", index: 1 }]);
    expect(second).toEqual([{ stage: "uploading", index: 1 }, "</script><script>alert(1)</script>"]);
  });

  it("keeps delivering to the other handlers when one throws", async () => {
    const { window, bridge } = pageWith(async () => "rnull");
    window.console.error = () => undefined;
    const seen: unknown[] = [];
    await bridge.listen("image-library-changed", () => {
      throw new Error("view gone");
    });
    await bridge.listen("image-library-changed", (payload: unknown) => seen.push(payload));
    bridge.deliver("image-library-changed", '"account-1"');
    expect(seen).toEqual(["account-1"]);
  });
});

describe("the bridge object", () => {
  it("cannot be replaced or extended by the page", () => {
    const { window, bridge } = pageWith(async () => "rnull");
    expect(() => {
      (window as unknown as Record<string, unknown>).__velmora = {};
    }).toThrow();
    expect(Object.isFrozen(bridge)).toBe(true);
    expect(Object.keys(bridge).sort()).toEqual(["invoke", "listen", "mediaBase", "platformBase"]);
  });

  it("is not defined when the page has no program behind it", () => {
    const dom = new JSDOM("", { runScripts: "outside-only" });
    dom.window.eval(script);
    expect((dom.window as unknown as ScriptWindow).__velmora).toBeUndefined();
  });
});
