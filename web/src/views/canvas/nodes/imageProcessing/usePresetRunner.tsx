// Running an image-processing preset on one picture, wherever a picture offers it (a canvas image node, the
// create page's references): a preset that works on several pictures sends them all or is refused when too few
// are there, and the expansion preset asks for its frame first. Where the result goes is the caller's choice:
// without `onProcessed` it replaces the picture in the draft.

import { useState, type ReactNode } from "react";
import { createPortal } from "react-dom";
import type { ImagePromptPreset } from "../../../../bridge/settingsRecords";
import type { MediaReference } from "../../../../bridge/workRecords";
import { useApp } from "../../../../state/AppProvider";
import { expansionArchivePrompt } from "../../../../state/settings/builtinTexts";
import { featureBinding, featureRecords, isCustomMode } from "../../../../state/settings/pools";
import { ExpansionDialog, type ExpansionChoice } from "./ExpansionDialog";
import { expansionRequestSize, expansionResolutions, isExpansionPreset, presetReferences } from "./processingRules";

const PRESET_SIZE = "auto";
const PRESET_RESOLUTION = "2k";

export type ProcessedBy = (source: MediaReference) => ((result: MediaReference) => boolean) | undefined;

export interface PresetRunner {
  // `pictures` are all the pictures beside `reference` (the node's or the draft's), in order.
  run(reference: MediaReference, preset: ImagePromptPreset, pictures: readonly MediaReference[]): void;
  // The expansion frame dialog while one is open.
  dialog: ReactNode;
}

export function usePresetRunner(processedBy: ProcessedBy = () => undefined): PresetRunner {
  const { settings, notify, startImageProcessing } = useApp();
  const [expanding, setExpanding] = useState<{ reference: MediaReference; preset: ImagePromptPreset } | null>(null);

  const run = (reference: MediaReference, preset: ImagePromptPreset, pictures: readonly MediaReference[]) => {
    if (isExpansionPreset(preset)) {
      setExpanding({ reference, preset });
      return;
    }
    const sent = presetReferences(preset, pictures);
    if (!sent.ok) {
      notify("info", "图片数量不足", sent.message);
      return;
    }
    startImageProcessing(reference, { name: preset.name, prompt: preset.prompt }, PRESET_SIZE, PRESET_RESOLUTION, {
      references: sent.references,
      onProcessed: processedBy(reference),
    });
  };

  const expand = (choice: ExpansionChoice) => {
    if (!expanding) return;
    const binding = featureBinding(settings, "image.expand", choice.modelRecordId);
    const { naturalWidth: _width, naturalHeight: _height, ...expansion } = choice.options;
    const started = startImageProcessing(
      expanding.reference,
      // The expansion instruction the program builds around the preset is not the user's prompt.
      { name: expanding.preset.name, prompt: expanding.preset.prompt, archivePrompt: expansionArchivePrompt(expanding.preset) },
      expansionRequestSize(choice.frame, binding?.protocol ?? ""),
      choice.resolution,
      { expansion, modelRecordId: choice.modelRecordId, onProcessed: processedBy(expanding.reference) },
    );
    if (started) setExpanding(null);
  };

  const dialog = expanding
    ? createPortal(
        <ExpansionDialog
          reference={expanding.reference}
          resolution={PRESET_RESOLUTION}
          resolutions={(recordId) => expansionResolutions(featureBinding(settings, "image.expand", recordId)?.modelId ?? "")}
          models={isCustomMode(settings) ? featureRecords(settings, "image.expand") : undefined}
          onConfirm={expand}
          onCancel={() => setExpanding(null)}
        />,
        document.body,
      )
    : null;
  return { run, dialog };
}
