// Image-processing presets on a canvas image node: a preset runs on one of the node's pictures (or on all of
// them when it works on several) and its result joins the node beside the original; the expansion preset
// opens the frame dialog first.

import { Wand2 } from "lucide-react";
import { useState } from "react";
import type { MediaReference } from "../../../../bridge/workRecords";
import { useApp } from "../../../../state/AppProvider";
import type { CanvasNode } from "../../board/boardRecords";
import "../specialNodes.css";
import { replaceNodeIn, useBoardAccess } from "../boardAccess";
import { usePresetRunner } from "./usePresetRunner";
import { Select } from "../../../../ui/Select";

// The result is placed right after the picture it came from; false when the node is gone.
function withResult(node: CanvasNode, source: MediaReference, result: MediaReference): CanvasNode {
  const references = [...(node.references ?? [])];
  const at = references.findIndex((entry) => entry.id === source.id);
  references.splice(at < 0 ? references.length : at + 1, 0, result);
  return { ...node, references };
}

export function ImageProcessingControls({ node }: { node: CanvasNode }) {
  const { settings, imageProcessingJobs } = useApp();
  const board = useBoardAccess();
  const runner = usePresetRunner((source) => (result) => {
    if (!board.run.project().nodes.some((entry) => entry.id === node.id)) return false;
    board.run.write((project) => replaceNodeIn(project, node.id, (entry) => withResult(entry, source, result)));
    return true;
  });
  const images = (node.references ?? []).filter((reference) => reference.kind === "image");
  const presets = settings.imagePromptPresets;
  const [referenceId, setReferenceId] = useState("");
  const [presetId, setPresetId] = useState("");
  if (images.length === 0 || presets.length === 0) return null;
  const reference = images.find((entry) => entry.id === referenceId) ?? images[0]!;
  const preset = presets.find((entry) => entry.id === presetId) ?? presets[0]!;
  const job = imageProcessingJobs[reference.id];

  return (
    <div className="vl-board-node__row vl-special-process">
      {images.length > 1 ? (
        <Select label="处理素材" value={reference.id} onChange={setReferenceId}>
          {images.map((entry, index) => (
            <option key={entry.id} value={entry.id}>
              图{index + 1} · {entry.name}
            </option>
          ))}
        </Select>
      ) : null}
      <Select label="图片处理预置" value={preset.id} onChange={setPresetId}>
        {presets.map((entry) => (
          <option key={entry.id} value={entry.id}>
            {entry.name}
          </option>
        ))}
      </Select>
      <button type="button" className="vl-button" disabled={job !== undefined} onClick={() => runner.run(reference, preset, node.references ?? [])}>
        <Wand2 size={14} aria-hidden="true" /> {job ? `处理中 · ${job.presetName}` : "处理"}
      </button>
      {runner.dialog}
    </div>
  );
}
