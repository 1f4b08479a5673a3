// What a media element can tell about a file the editor adds: its length and, for a video, its size.

import { localMediaUrl } from "../../bridge/media";
import type { MediaReference } from "../../bridge/workRecords";
import type { AddedMedia } from "./editorEdits";

export function unreadableMediaText(name: string): string {
  return `无法读取素材“${name}”，可能是当前系统不支持其编码。`;
}

// WebKit's GStreamer player may announce a video's metadata before the picture's size is negotiated (under load
// that left a project at its default 1920×1080 instead of the film's size); the size then comes with "resize".
// A video whose size never comes is added without one after this long.
export const VIDEO_SIZE_WAIT_MS = 5000;

export function readMediaFacts(reference: MediaReference): Promise<AddedMedia> {
  return new Promise((resolve, reject) => {
    const element = document.createElement(reference.kind === "video" ? "video" : "audio");
    const video = element as HTMLVideoElement;
    element.preload = "metadata";
    element.muted = true;
    let sizeTimer: ReturnType<typeof setTimeout> | undefined;
    const done = () => {
      clearTimeout(sizeTimer);
      element.onloadedmetadata = element.onerror = video.onresize = null;
      element.removeAttribute("src");
      element.load();
    };
    const sized = () => reference.kind === "video" && video.videoWidth > 0 && video.videoHeight > 0;
    const finish = () => {
      const duration = Number.isFinite(element.duration) ? element.duration : 0;
      resolve({ reference, duration, ...(sized() ? { width: video.videoWidth, height: video.videoHeight } : {}) });
      done();
    };
    element.onloadedmetadata = () => {
      if (reference.kind !== "video" || sized()) return finish();
      video.onresize = () => {
        if (sized()) finish();
      };
      sizeTimer = setTimeout(finish, VIDEO_SIZE_WAIT_MS);
    };
    element.onerror = () => {
      reject(unreadableMediaText(reference.name));
      done();
    };
    element.src = localMediaUrl(reference.path);
  });
}
