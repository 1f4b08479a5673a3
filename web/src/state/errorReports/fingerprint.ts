// A short identity of an error, stable across reports of the same failure, so the page can drop repeats and
// the platform can group them. Two 32-bit FNV-1a style hashes over the UTF-16 code units, side by side.

function hash32(text: string, start: number, multiplier: number): number {
  let hash = start >>> 0;
  for (let i = 0; i < text.length; i += 1) {
    hash ^= text.charCodeAt(i);
    hash = Math.imul(hash, multiplier) >>> 0;
  }
  return hash;
}

const hex8 = (value: number) => value.toString(16).padStart(8, "0");

export function fingerprintOf(text: string): string {
  return hex8(hash32(text, 2166136261, 16777619)) + hex8(hash32(text, 2246822519, 3266489917));
}

// The input is the already redacted source, message and the first three lines of the stack.
export function errorFingerprint(source: string, message: string, stack: string | undefined): string {
  const stackHead = stack === undefined ? "" : stack.split("\n").slice(0, 3).join("\n");
  return fingerprintOf(source + "\n" + message + "\n" + stackHead);
}
