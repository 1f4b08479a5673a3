// A generated film lies in its task's folder under a fixed file name ("video.mp4"); in the editor it goes by
// its task's title, so clips of different films are told apart on the timeline.

import type { MediaReference, VideoTask } from "../../bridge/workRecords";
import { trimText } from "../../lib/text";

export function namedAfterTask(reference: MediaReference, tasks: readonly Pick<VideoTask, "title" | "outputPath">[]): MediaReference {
  const title = trimText(tasks.find((task) => task.outputPath !== null && task.outputPath === reference.path)?.title ?? "");
  if (!title) return reference;
  const dot = reference.name.lastIndexOf(".");
  return { ...reference, name: title + (dot > 0 ? reference.name.slice(dot) : "") };
}
