// What the browser side of the create page reads from media: the playing time of a local file through a hidden
// media element, and the local paths of files dropped on the window.

import { localMediaUrl } from "../../bridge/media";
import type { GenerationDraft, MediaReference } from "../../bridge/workRecords";
import { WAN_DURATION_TIMEOUT_MS, timedKinds, wanDraftProblem, wanDurationProblem, type PlayingTime } from "./precheck";

export function readPlayingTime(reference: MediaReference, timeoutMs = WAN_DURATION_TIMEOUT_MS): Promise<PlayingTime> {
  return new Promise((resolve) => {
    const element = document.createElement(reference.kind === "audio" ? "audio" : "video");
    const finish = (time: PlayingTime) => {
      clearTimeout(timer);
      element.removeAttribute("src");
      element.load();
      resolve(time);
    };
    const timer = setTimeout(() => finish({ kind: "timeout" }), timeoutMs);
    element.preload = "metadata";
    element.muted = true;
    element.onloadedmetadata = () => finish({ kind: "seconds", seconds: element.duration });
    element.onerror = () => finish({ kind: "unreadable" });
    element.src = localMediaUrl(reference.path);
  });
}

// The Wan 3.0 checks of a submission that need the files: the draft's rules again on the draft as sent, then
// the playing times of its video and audio references. Both the create page and the canvas submit with it.
export async function checkWanMedia(draft: GenerationDraft): Promise<void> {
  const problem = wanDraftProblem(draft);
  if (problem) throw new Error(problem);
  const timed = await Promise.all(timedKinds(draft.references).map(async (reference) => ({ reference, time: await readPlayingTime(reference) })));
  const durationProblem = wanDurationProblem(timed);
  if (durationProblem) throw new Error(durationProblem);
}

export const fileName = (path: string) => path.split("/").pop() ?? path;
