// In the managed channel the user never chose a model id, so notices name its models by their labels instead.

import type { AppSettings } from "../../bridge/settingsRecords";
import { isManagedServiceId } from "../settings/features";
import { isCustomMode } from "../settings/pools";
import { trimText } from "../../lib/text";

const CATEGORY_WORDS: Record<string, string> = { video: "视频", image: "图像", text: "文字" };

function labelOf(record: AppSettings["modelLibrary"][number]): string {
  const name = trimText(record.name ?? "");
  if (name && name !== record.modelId) return name;
  return "默认" + (CATEGORY_WORDS[record.category] ?? "") + "模型";
}

const escapeRegExp = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

// An id counts only as a whole token: not inside a longer id ("gpt-4" in "gpt-4o-mini") nor a word. A dot
// after it ends a sentence unless an id character follows.
const BEFORE = "(?<![A-Za-z0-9_./-])";
const AFTER = "(?![A-Za-z0-9_/-]|\\.[A-Za-z0-9_])";

export type ModelLabeller = (text: string) => string;

export function managedModelLabeller(settings: AppSettings): ModelLabeller {
  if (isCustomMode(settings)) return (text) => text;
  const labels = new Map<string, string>();
  for (const record of settings.modelLibrary ?? []) {
    if (record && isManagedServiceId(record.serviceId ?? "") && record.modelId && !labels.has(record.modelId)) {
      labels.set(record.modelId, labelOf(record));
    }
  }
  if (labels.size === 0) return (text) => text;
  // Longer ids first, in one pass, so a label is never searched again for another id.
  const ids = [...labels.keys()].sort((a, b) => b.length - a.length);
  const pattern = new RegExp(BEFORE + "(?:" + ids.map(escapeRegExp).join("|") + ")" + AFTER, "g");
  return (text) => text.replace(pattern, (id) => labels.get(id) ?? id);
}
