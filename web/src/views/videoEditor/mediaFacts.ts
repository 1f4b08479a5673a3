// What a media element can tell about a file the editor adds: its length and, for a video, its size.

import { localMediaUrl } from "../../bridge/media";
import type { MediaReference } from "../../bridge/workRecords";
import type { AddedMedia } from "./editorEdits";

export function unreadableMediaText(name: string): string {
  return `无法读取素材“${name}”，可能是当前系统不支持其编码。`;
}

export function readMediaFacts(reference: MediaReference): Promise<AddedMedia> {
  return new Promise((resolve, reject) => {
    const element = document.createElement(reference.kind === "video" ? "video" : "audio");
    element.preload = "metadata";
    element.muted = true;
    const done = () => {
      element.removeAttribute("src");
      element.load();
    };
    element.onloadedmetadata = () => {
      const duration = Number.isFinite(element.duration) ? element.duration : 0;
      const video = element as HTMLVideoElement;
      resolve({
        reference,
        duration,
        ...(reference.kind === "video" && video.videoWidth && video.videoHeight
          ? { width: video.videoWidth, height: video.videoHeight }
          : {}),
      });
      done();
    };
    element.onerror = () => {
      reject(unreadableMediaText(reference.name));
      done();
    };
    element.src = localMediaUrl(reference.path);
  });
}
