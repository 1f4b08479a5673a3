// Saving what an image node made to a place the user chooses: its shown result as one file, or all the pictures
// of its last run (a detail page's set) as one ZIP. Both end in a notice, so the user learns where it went.

import { copyMediaReference, downloadMediaReferencesArchive, resultFileName } from "../../../bridge/files";
import type { MediaReference } from "../../../bridge/workRecords";
import { errorText } from "../../../lib/errorText";
import type { Tone } from "../../../state/notices/noticeLists";

type Notify = (tone: Tone, title: string, message: string) => void;

async function saving(notify: Notify, save: () => Promise<string | null>): Promise<void> {
  try {
    const path = await save();
    if (path !== null) notify("success", "结果已保存", `已保存到：${path}`);
  } catch (failure) {
    notify("error", "保存失败", errorText(failure));
  }
}

export const saveNodeResult = (reference: MediaReference, nodeTitle: string, notify: Notify) =>
  saving(notify, () => copyMediaReference(reference, resultFileName(reference, nodeTitle)));

export const saveNodeImages = (references: MediaReference[], nodeTitle: string, notify: Notify) =>
  saving(notify, () => downloadMediaReferencesArchive(references.filter((reference) => reference.kind === "image"), nodeTitle));
