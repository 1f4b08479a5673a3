// "素材模板": the saved material images inside the creation page. A card adds its image to the draft when it is
// clicked (or Enter/Space), and starts a drag when the mouse is pressed on it; what adding and dropping do is
// the creation page's business.

import { Trash2, X } from "lucide-react";
import type { PointerEvent } from "react";
import { localMediaUrl } from "../../bridge/media";
import type { MediaTemplate } from "../../bridge/workRecords";
import { useApp } from "../../state/AppProvider";
import "./templates.css";

export interface MediaTemplateShelfProps {
  onAdd(template: MediaTemplate): void;
  onStartDrag(template: MediaTemplate, event: PointerEvent<HTMLElement>): void;
  onClose(): void;
}

export function MediaTemplateShelf({ onAdd, onStartDrag, onClose }: MediaTemplateShelfProps) {
  const { mediaTemplates, removeMediaTemplate } = useApp();
  return (
    <section className="vl-media-shelf" aria-label="素材模板">
      <header className="vl-media-shelf__head">
        <div>
          <h3>素材模板</h3>
          <p>拖动到素材框，或点击图片直接添加</p>
        </div>
        <button type="button" className="vl-button vl-button--quiet" aria-label="关闭素材模板库" title="关闭素材模板库" onClick={onClose}>
          <X size={16} aria-hidden="true" />
        </button>
      </header>
      {mediaTemplates.length === 0 ? (
        <p className="vl-media-shelf__empty">右键图片素材，选择“保存到素材库”</p>
      ) : (
        <div className="vl-media-shelf__grid">
          {mediaTemplates.map((template) => (
            <div key={template.id} className="vl-media-shelf__card">
              <button
                type="button"
                className="vl-media-shelf__add"
                aria-label={"添加素材模板 " + template.name}
                title="按住拖动到素材框添加"
                onClick={() => onAdd(template)}
                onPointerDown={(event) => {
                  if (event.button === 0) onStartDrag(template, event);
                }}
              >
                <img src={localMediaUrl(template.path)} alt="" draggable={false} />
                <span>{template.name}</span>
              </button>
              <button
                type="button"
                className="vl-media-shelf__delete"
                aria-label={"删除素材模板 " + template.name}
                title="删除素材模板"
                onClick={() => void removeMediaTemplate(template.id)}
              >
                <Trash2 size={13} aria-hidden="true" />
              </button>
            </div>
          ))}
        </div>
      )}
    </section>
  );
}
