// Looking at a node's picture full size and keeping a copy of it: the pictures a node holds open in a preview
// from their thumbnails, and a result from its "预览" button, as the notice after a run promises. The preview is
// drawn on the page body, outside the board, so the board's zoom never scales or clips it.

import { Download } from "lucide-react";
import { useState } from "react";
import { createPortal } from "react-dom";
import { localMediaUrl } from "../../../../bridge/media";
import type { MediaReference } from "../../../../bridge/workRecords";
import { useApp } from "../../../../state/AppProvider";
import { ModalFrame } from "../../../../ui/ModalFrame";
import { saveNodeResult } from "../resultSaving";
import "./mediaPreview.css";

export interface MediaPreviewDialogProps {
  reference: MediaReference;
  // The node's title: the dialog's heading and the base of the offered file name.
  title: string;
  onClose(): void;
}

export function MediaPreviewDialog({ reference, title, onClose }: MediaPreviewDialogProps) {
  const { notify } = useApp();
  const [saving, setSaving] = useState(false);
  const save = async () => {
    setSaving(true);
    try {
      await saveNodeResult(reference, title, notify);
    } finally {
      setSaving(false);
    }
  };
  const source = localMediaUrl(reference.path);
  return createPortal(
    <ModalFrame label={title || reference.name} closeLabel="关闭预览" onClose={onClose} className="vl-modal--wide vl-media-preview">
      <h2 className="vl-modal__title">{title || reference.name}</h2>
      {reference.kind === "video" ? (
        <video className="vl-media-preview__media" src={source} controls />
      ) : (
        <img className="vl-media-preview__media" src={source} alt={reference.alias || reference.name} />
      )}
      <p className="vl-media-preview__name">{reference.name}</p>
      <div className="vl-modal__actions">
        <button type="button" className="vl-button" onClick={onClose}>
          关闭
        </button>
        <button type="button" className="vl-button vl-button--primary" disabled={saving} onClick={() => void save()}>
          <Download size={14} aria-hidden="true" /> 下载
        </button>
      </div>
    </ModalFrame>,
    document.body,
  );
}

// Which reference a node shows in its preview, and the dialog while one is shown.
export function useMediaPreview(title: string) {
  const [shown, setShown] = useState<MediaReference | null>(null);
  const dialog = shown ? <MediaPreviewDialog reference={shown} title={title} onClose={() => setShown(null)} /> : null;
  return { dialog, preview: setShown };
}

// A node's own media as thumbnails; a picture opens its preview, where it can be saved.
export function NodeThumbs({ references, title }: { references: readonly MediaReference[]; title: string }) {
  const { dialog, preview } = useMediaPreview(title);
  if (references.length === 0) return null;
  return (
    <div className="vl-board-node__thumbs">
      {references.map((reference) =>
        reference.kind === "image" ? (
          <button key={reference.id} type="button" className="vl-board-node__thumb" aria-label="预览图片" title={reference.name} onClick={() => preview(reference)}>
            <img src={localMediaUrl(reference.path)} alt={reference.name} />
          </button>
        ) : (
          <span key={reference.id} className="vl-board-node__file">
            {reference.name}
          </span>
        ),
      )}
      {dialog}
    </div>
  );
}
