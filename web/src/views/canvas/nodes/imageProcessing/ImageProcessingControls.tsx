// Image-processing presets on a canvas image node: a preset runs on one of the node's pictures (or on all of
// them when it works on several) and its result joins the node beside the original; the expansion preset
// opens the frame dialog first.

import { Wand2 } from "lucide-react";
import { useState } from "react";
import { createPortal } from "react-dom";
import type { ImagePromptPreset } from "../../../../bridge/settingsRecords";
import type { MediaReference } from "../../../../bridge/workRecords";
import { useApp } from "../../../../state/AppProvider";
import { featureBinding, featureRecords, isCustomMode } from "../../../../state/settings/pools";
import type { CanvasNode } from "../../board/boardRecords";
import "../specialNodes.css";
import { replaceNodeIn, useBoardAccess } from "../boardAccess";
import { ExpansionDialog, type ExpansionChoice } from "./ExpansionDialog";
import { expansionRequestSize, expansionResolutions, isExpansionPreset, presetReferences } from "./processingRules";

const PRESET_SIZE = "auto";
const PRESET_RESOLUTION = "2k";

// The result is placed right after the picture it came from; false when the node is gone.
function withResult(node: CanvasNode, source: MediaReference, result: MediaReference): CanvasNode {
  const references = [...(node.references ?? [])];
  const at = references.findIndex((entry) => entry.id === source.id);
  references.splice(at < 0 ? references.length : at + 1, 0, result);
  return { ...node, references };
}

export function ImageProcessingControls({ node }: { node: CanvasNode }) {
  const { settings, notify, startImageProcessing, imageProcessingJobs } = useApp();
  const board = useBoardAccess();
  const images = (node.references ?? []).filter((reference) => reference.kind === "image");
  const presets = settings.imagePromptPresets;
  const [referenceId, setReferenceId] = useState("");
  const [presetId, setPresetId] = useState("");
  const [expanding, setExpanding] = useState<{ reference: MediaReference; preset: ImagePromptPreset } | null>(null);
  if (images.length === 0 || presets.length === 0) return null;
  const reference = images.find((entry) => entry.id === referenceId) ?? images[0]!;
  const preset = presets.find((entry) => entry.id === presetId) ?? presets[0]!;
  const job = imageProcessingJobs[reference.id];

  const onProcessed = (source: MediaReference) => (result: MediaReference) => {
    if (!board.run.project().nodes.some((entry) => entry.id === node.id)) return false;
    board.run.write((project) => replaceNodeIn(project, node.id, (entry) => withResult(entry, source, result)));
    return true;
  };

  const run = () => {
    if (isExpansionPreset(preset)) {
      setExpanding({ reference, preset });
      return;
    }
    const sent = presetReferences(preset, node.references ?? []);
    if (!sent.ok) {
      notify("info", "图片数量不足", sent.message);
      return;
    }
    startImageProcessing(reference, { name: preset.name, prompt: preset.prompt }, PRESET_SIZE, PRESET_RESOLUTION, {
      references: sent.references,
      onProcessed: onProcessed(reference),
    });
  };

  const expand = (choice: ExpansionChoice) => {
    if (!expanding) return;
    const binding = featureBinding(settings, "image.expand", choice.modelRecordId);
    const { naturalWidth: _width, naturalHeight: _height, ...expansion } = choice.options;
    const started = startImageProcessing(
      expanding.reference,
      { name: expanding.preset.name, prompt: expanding.preset.prompt },
      expansionRequestSize(choice.frame, binding?.protocol ?? ""),
      choice.resolution,
      { expansion, modelRecordId: choice.modelRecordId, onProcessed: onProcessed(expanding.reference) },
    );
    if (started) setExpanding(null);
  };

  const custom = isCustomMode(settings);
  return (
    <div className="vl-board-node__row vl-special-process">
      {images.length > 1 ? (
        <select aria-label="处理素材" value={reference.id} onChange={(event) => setReferenceId(event.target.value)}>
          {images.map((entry, index) => (
            <option key={entry.id} value={entry.id}>
              图{index + 1} · {entry.name}
            </option>
          ))}
        </select>
      ) : null}
      <select aria-label="图片处理预置" value={preset.id} onChange={(event) => setPresetId(event.target.value)}>
        {presets.map((entry) => (
          <option key={entry.id} value={entry.id}>
            {entry.name}
          </option>
        ))}
      </select>
      <button type="button" className="vl-button" disabled={job !== undefined} onClick={run}>
        <Wand2 size={14} aria-hidden="true" /> {job ? `处理中 · ${job.presetName}` : "处理"}
      </button>
      {expanding
        ? createPortal(
            <ExpansionDialog
          reference={expanding.reference}
          resolution={PRESET_RESOLUTION}
          resolutions={(recordId) => expansionResolutions(featureBinding(settings, "image.expand", recordId)?.modelId ?? "")}
          models={custom ? featureRecords(settings, "image.expand") : undefined}
          onConfirm={expand}
          onCancel={() => setExpanding(null)}
            />,
            document.body,
          )
        : null}
    </div>
  );
}
