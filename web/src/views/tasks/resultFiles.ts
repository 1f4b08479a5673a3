// What a task card and the works library do with a finished result's file: show it in the file manager, and save
// a further copy of a video where the user chooses (from the saved file, or fetched again from the provider when
// the automatic save failed). Both end in a notice when they fail, because a click that silently does nothing
// leaves the user believing it worked.

import { downloadTaskCopy } from "../../bridge/files";
import { revealItemInDir } from "../../bridge/shell";
import type { VideoTask } from "../../bridge/workRecords";
import { errorText } from "../../lib/errorText";
import type { Tone } from "../../state/notices/noticeLists";

type Notify = (tone: Tone, title: string, message: string) => void;

export const REVEAL_FAILED = "无法打开文件夹";
export const COPY_SAVED = "成片已保存";
export const COPY_FAILED = "下载失败";

// Nothing happens for a result without a local path.
export async function revealResult(path: string | null | undefined, notify: Notify): Promise<void> {
  if (!path) return;
  try {
    await revealItemInDir(path);
  } catch (failure) {
    notify("error", REVEAL_FAILED, errorText(failure));
  }
}

export async function saveVideoCopy(task: Pick<VideoTask, "id" | "title">, notify: Notify): Promise<void> {
  try {
    const path = await downloadTaskCopy(task);
    if (path !== null) notify("success", COPY_SAVED, `已保存到：${path}`);
  } catch (failure) {
    notify("error", COPY_FAILED, errorText(failure));
  }
}
