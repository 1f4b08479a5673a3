// Composed pictures (the layer editor's flattened image, masks and merges) go to the program as the bytes of
// requests to the page's own scheme. As a data URL through the command bridge a composite of tens of MiB is
// serialised, copied and parsed on the main threads and stops the window for seconds. A request body arrives
// as bytes, but the web view hands each body over on the window's main thread, about 15 ms per MiB, so a
// composite goes in parts of 2 MiB, one after another, and the window keeps drawing between them. The answer to
// the last part is the composite command's: the new file's reference, or the program's refusal text as a bare
// string, as a command's rejection is.

import type { MediaReference } from "./workRecords";

export const COMPOSITE_UPLOAD_PATH = "/composites";
export const COMPOSITE_PART_BYTES = 2 * 1024 * 1024;

function partAddress(name: string, upload: string, offset: number, total: number): string {
  const query = new URLSearchParams({ name, upload, offset: String(offset), total: String(total) });
  return `${COMPOSITE_UPLOAD_PATH}?${query.toString()}`;
}

// The PNG's bytes, not a Blob: the program reads the body of its own scheme's requests only from bytes.
export async function sendCanvasComposite(bytes: Uint8Array<ArrayBuffer>, name: string): Promise<MediaReference> {
  const upload = crypto.randomUUID();
  let offset = 0;
  for (;;) {
    const part = bytes.subarray(offset, offset + COMPOSITE_PART_BYTES);
    const response = await fetch(partAddress(name, upload, offset, bytes.length), {
      method: "POST",
      headers: { "Content-Type": "image/png" },
      body: part,
    });
    if (!response.ok) throw await response.text();
    offset += part.length;
    // The program answers the last part with the reference (an answer of 202 to it would fail to parse here).
    if (response.status !== 202 || offset >= bytes.length) return (await response.json()) as MediaReference;
  }
}
