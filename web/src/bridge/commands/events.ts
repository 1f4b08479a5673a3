// The two program events the page subscribes to.

import { listen, type Unlisten } from "../ipc";
import type { UploadProgress } from "../workRecords";

// Held for the duration of one video submission; the returned function ends it.
export function onUploadProgress(handler: (progress: UploadProgress) => void): Promise<Unlisten> {
  return listen<UploadProgress>("vl-upload-progress", handler);
}

// Held while the works library is shown; the payload is the account whose library changed.
export function onImageLibraryChanged(handler: (accountId: string) => void): Promise<Unlisten> {
  return listen<string>("image-library-changed", handler);
}
