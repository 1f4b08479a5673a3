// Page state kept in the web view's storage. Storage may refuse (quota, disabled); the page then simply goes on
// without it, so none of these helpers throws.

export function readStoredText(storage: Storage | undefined, key: string): string | null {
  try {
    return storage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

// The parsed JSON under `key`, or undefined when it is missing or does not parse.
export function readStoredJson(storage: Storage | undefined, key: string): unknown {
  const text = readStoredText(storage, key);
  if (text === null) return undefined;
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

export function writeStoredText(storage: Storage | undefined, key: string, text: string): void {
  try {
    storage?.setItem(key, text);
  } catch {
    // storage refused: the value lives in memory only
  }
}

export function writeStoredJson(storage: Storage | undefined, key: string, value: unknown): void {
  writeStoredText(storage, key, JSON.stringify(value));
}

export function removeStored(storage: Storage | undefined, key: string): void {
  try {
    storage?.removeItem(key);
  } catch {
    // nothing to do
  }
}

export function localStore(): Storage | undefined {
  try {
    return typeof window === "undefined" ? undefined : window.localStorage;
  } catch {
    return undefined;
  }
}

export function sessionStore(): Storage | undefined {
  try {
    return typeof window === "undefined" ? undefined : window.sessionStorage;
  } catch {
    return undefined;
  }
}
