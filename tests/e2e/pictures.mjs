// Real PNG pictures written by the tests themselves, so the program decodes them like a user's photos.
import assert from "node:assert/strict";
import { crc32, deflateSync, inflateSync } from "node:zlib";

// An RGB picture whose pixel at (x, y) is colourAt(x, y) = [r, g, b].
export function pngPicture(width, height, colourAt) {
  const chunk = (type, data) => {
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, "latin1"), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([length, body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const rows = [];
  for (let y = 0; y < height; y++) {
    const row = Buffer.alloc(1 + width * 3);
    for (let x = 0; x < width; x++) row.set(colourAt(x, y), 1 + x * 3);
    rows.push(row);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(Buffer.concat(rows))),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

// A soft gradient.
export function gradientPng(width, height) {
  return pngPicture(width, height, (x, y) => [40 + (x * 150) / width, 120 + (y * 100) / height, 220]);
}

// Width and height from a PNG's header.
export function pngSize(bytes) {
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
}

// The RGBA pixels of an 8-bit, non-interlaced RGB or RGBA PNG, as the window's encoder writes them.
export function pngPixels(bytes) {
  const { width, height } = pngSize(bytes);
  const colourType = bytes[25];
  assert.equal(bytes[24], 8, "8 bits per channel");
  assert.ok(colourType === 2 || colourType === 6, `colour type ${colourType}`);
  assert.equal(bytes[28], 0, "not interlaced");
  const channels = colourType === 6 ? 4 : 3;
  const parts = [];
  for (let at = 8; at < bytes.length; ) {
    const length = bytes.readUInt32BE(at);
    if (bytes.toString("latin1", at + 4, at + 8) === "IDAT") parts.push(bytes.subarray(at + 8, at + 8 + length));
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(parts));
  const stride = width * channels;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    for (let i = 0; i < stride; i++) {
      const value = raw[y * (stride + 1) + 1 + i];
      const left = i >= channels ? rows[y * stride + i - channels] : 0;
      const up = y > 0 ? rows[(y - 1) * stride + i] : 0;
      const upLeft = y > 0 && i >= channels ? rows[(y - 1) * stride + i - channels] : 0;
      const paeth = () => {
        const p = left + up - upLeft;
        const [pa, pb, pc] = [Math.abs(p - left), Math.abs(p - up), Math.abs(p - upLeft)];
        return pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
      };
      const predicted = [0, left, up, (left + up) >> 1, filter === 4 ? paeth() : 0][filter];
      rows[y * stride + i] = (value + predicted) & 255;
    }
  }
  const at = (x, y) => {
    const i = y * stride + x * channels;
    return [rows[i], rows[i + 1], rows[i + 2], channels === 4 ? rows[i + 3] : 255];
  };
  return { width, height, at };
}

// The smallest text laid out as an MP4 file (an "ftyp" box and an empty "moov" box) followed by `payload`: the
// program saves a downloaded result only when it has the outline of a video.
export function mp4Text(payload) {
  return "\u0000\u0000\u0000\u0014ftypisom\u0000\u0000\u0002\u0000isom\u0000\u0000\u0000\u0008moov" + payload;
}
