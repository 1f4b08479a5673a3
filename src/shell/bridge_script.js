// The page's one way to reach the program, injected before any script of the page runs, into our own page's top
// frame only. Calls travel as JSON text through a WebKit message handler with reply; the reply is one string, "r" or "e" followed by the JSON of the resolved value or of the rejection. Bytes
// travel as base64 text: the message channel carries strings whole but turns typed arrays into plain objects.
(() => {
  "use strict";
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.velmora;
  if (!channel || Object.prototype.hasOwnProperty.call(window, "__velmora")) return;

  const isBytes = (value) => value instanceof ArrayBuffer || ArrayBuffer.isView(value);
  const asUint8 = (value) =>
    value instanceof ArrayBuffer ? new Uint8Array(value) : new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
  const base64 = (value) => {
    const bytes = asUint8(value);
    if (typeof bytes.toBase64 === "function") return bytes.toBase64();
    let binary = "";
    for (let start = 0; start < bytes.length; start += 0x8000) {
      binary += String.fromCharCode.apply(null, bytes.subarray(start, start + 0x8000));
    }
    return btoa(binary);
  };
  const asText = (error) => (error && typeof error.message === "string" ? error.message : String(error));

  // A call is the JSON text of [cmd, args]. Binary members of the arguments travel beside it as base64 instead
  // of as huge arrays of numbers; a binary payload instead of arguments is sent as bytes alone.
  function message(cmd, args) {
    if (isBytes(args)) return { call: JSON.stringify([cmd]), bytes: base64(args) };
    if (args === undefined) args = {};
    if (args === null || typeof args !== "object" || Array.isArray(args)) return JSON.stringify([cmd, args]);
    let plain = null;
    let attachments = null;
    for (const key of Object.keys(args)) {
      if (!isBytes(args[key])) continue;
      if (!plain) {
        plain = { ...args };
        attachments = {};
      }
      attachments[key] = base64(args[key]);
      delete plain[key];
    }
    if (!plain) return JSON.stringify([cmd, args]);
    return { call: JSON.stringify([cmd, plain]), attachments };
  }

  // Resolves with the JSON value; rejects with the bare rejection value (a string), never an Error object.
  function invoke(cmd, args) {
    let outgoing;
    try {
      outgoing = message(String(cmd), args);
    } catch (error) {
      return Promise.reject(asText(error));
    }
    return channel.postMessage(outgoing).then(
      (reply) => {
        if (typeof reply !== "string" || reply.length === 0) throw "invalid reply from the program";
        const value = JSON.parse(reply.slice(1));
        if (reply[0] === "r") return value;
        throw value;
      },
      (error) => {
        throw asText(error);
      },
    );
  }

  const listeners = new Map();

  // Resolves with the function that ends the subscription.
  function listen(event, handler) {
    if (typeof handler !== "function") return Promise.reject("listen needs a handler function");
    const name = String(event);
    let set = listeners.get(name);
    if (!set) listeners.set(name, (set = new Set()));
    const entry = { handler };
    set.add(entry);
    return Promise.resolve(() => {
      set.delete(entry);
    });
  }

  // Called by the program with the event name and the payload's JSON text as arguments.
  function deliver(event, payloadJson) {
    const set = listeners.get(event);
    if (!set || set.size === 0) return;
    const payload = JSON.parse(payloadJson);
    for (const entry of [...set]) {
      try {
        entry.handler(payload);
      } catch (error) {
        console.error("event handler for " + event + " failed", error);
      }
    }
  }

  // The local media server's URL prefix: an absolute file path with each name percent-encoded follows it.
  const mediaBase = "__VELMORA_MEDIA_BASE__";

  // The platform service of this run: the program's built-in address, or in a test build the one a test chose.
  const platformBase = "__VELMORA_PLATFORM_BASE__";

  const bridge = { invoke, listen, mediaBase, platformBase };
  Object.defineProperty(bridge, "deliver", { value: deliver });
  Object.defineProperty(window, "__velmora", { value: Object.freeze(bridge), enumerable: true });
})();
