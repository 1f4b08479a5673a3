// Just enough of the WebSocket protocol (RFC 6455) for the fake platform's realtime channel: the opening
// handshake, text frames out, text/ping/close frames in, and closing with a code.
import { createHash } from "node:crypto";

const HANDSHAKE_GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

const Opcode = { Text: 0x1, Close: 0x8, Ping: 0x9, Pong: 0xa };

function frame(opcode, payload) {
  const length = payload.length;
  let header;
  if (length < 126) {
    header = Buffer.from([0x80 | opcode, length]);
  } else if (length < 65536) {
    header = Buffer.alloc(4);
    header[0] = 0x80 | opcode;
    header[1] = 126;
    header.writeUInt16BE(length, 2);
  } else {
    header = Buffer.alloc(10);
    header[0] = 0x80 | opcode;
    header[1] = 127;
    header.writeBigUInt64BE(BigInt(length), 2);
  }
  return Buffer.concat([header, payload]);
}

// Reads whole frames off the front of `buffer`; answers the frames and what is left over.
function readFrames(buffer) {
  const frames = [];
  let offset = 0;
  for (;;) {
    if (buffer.length - offset < 2) break;
    const opcode = buffer[offset] & 0x0f;
    const masked = (buffer[offset + 1] & 0x80) !== 0;
    let length = buffer[offset + 1] & 0x7f;
    let cursor = offset + 2;
    if (length === 126) {
      if (buffer.length < cursor + 2) break;
      length = buffer.readUInt16BE(cursor);
      cursor += 2;
    } else if (length === 127) {
      if (buffer.length < cursor + 8) break;
      length = Number(buffer.readBigUInt64BE(cursor));
      cursor += 8;
    }
    const maskLength = masked ? 4 : 0;
    if (buffer.length < cursor + maskLength + length) break;
    const mask = buffer.subarray(cursor, cursor + maskLength);
    const payload = Buffer.from(buffer.subarray(cursor + maskLength, cursor + maskLength + length));
    if (masked) for (let i = 0; i < payload.length; i++) payload[i] ^= mask[i % 4];
    frames.push({ opcode, payload });
    offset = cursor + maskLength + length;
  }
  return { frames, rest: buffer.subarray(offset) };
}

// Completes the opening handshake on an upgraded socket and answers the connection.
export function acceptWebSocket(request, socket, { onMessage, onClose } = {}) {
  const accept = createHash("sha1")
    .update(request.headers["sec-websocket-key"] + HANDSHAKE_GUID)
    .digest("base64");
  socket.write(
    "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" +
      `Sec-WebSocket-Accept: ${accept}\r\n\r\n`,
  );
  socket.setNoDelay(true);

  let pending = Buffer.alloc(0);
  let closed = false;
  const connection = {
    get open() {
      return !closed;
    },
    send(text) {
      if (!closed) socket.write(frame(Opcode.Text, Buffer.from(text, "utf8")));
    },
    close(code = 1000, reason = "") {
      if (closed) return;
      closed = true;
      const payload = Buffer.alloc(2 + Buffer.byteLength(reason));
      payload.writeUInt16BE(code, 0);
      payload.write(reason, 2);
      socket.end(frame(Opcode.Close, payload));
      onClose?.(code, reason);
    },
  };

  socket.on("data", (chunk) => {
    const { frames, rest } = readFrames(Buffer.concat([pending, chunk]));
    pending = rest;
    for (const { opcode, payload } of frames) {
      if (opcode === Opcode.Text) onMessage?.(payload.toString("utf8"));
      else if (opcode === Opcode.Ping) socket.write(frame(Opcode.Pong, payload));
      else if (opcode === Opcode.Close) connection.close(payload.length >= 2 ? payload.readUInt16BE(0) : 1000);
    }
  });
  socket.on("close", () => {
    if (!closed) {
      closed = true;
      onClose?.(1006, "");
    }
  });
  socket.on("error", () => socket.destroy());
  return connection;
}
