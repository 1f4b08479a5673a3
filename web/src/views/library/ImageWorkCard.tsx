// One generated image of the works library: thumbnail, favourite, title and date, the folder and download
// menu, cost, prompt, model, chips, and the reuse and delete actions.

import { Copy, Download, FolderOpen, MoreHorizontal, Star, Trash2 } from "lucide-react";
import { useState } from "react";
import { localMediaUrl } from "../../bridge/media";
import type { ImageWork } from "../../bridge/workRecords";
import { costText, imageChips, workDate } from "./libraryView";

export interface ImageWorkCardProps {
  work: ImageWork;
  modelName: string;
  favoriting: boolean;
  downloading: boolean;
  onPreview(): void;
  onToggleFavorite(): void;
  onReveal(): void;
  onDownload(): void;
  onReuse(): void;
  onDelete(): void;
}

export function ImageWorkCard(props: ImageWorkCardProps) {
  const { work } = props;
  const [broken, setBroken] = useState(false);
  const [menuOpen, setMenuOpen] = useState(false);
  const pick = (action: () => void) => () => {
    setMenuOpen(false);
    action();
  };
  return (
    <article className="vl-work-card" data-work-id={work.id}>
      <button type="button" className="vl-work-card__thumb" aria-label={"预览 " + work.title} onClick={props.onPreview}>
        {broken ? (
          <span className="vl-work-card__broken">图片不可用</span>
        ) : (
          <img src={localMediaUrl(work.output.path)} alt={work.title} loading="lazy" onError={() => setBroken(true)} />
        )}
        <span className="vl-work-card__badge">图像</span>
      </button>
      <div className="vl-work-card__body">
        <div className="vl-work-card__head">
          <div className="vl-work-card__title">
            <h3 title={work.title}>{work.title}</h3>
            <time dateTime={work.createdAt}>{workDate(work.createdAt)}</time>
          </div>
          <button
            type="button"
            className="vl-button vl-button--quiet"
            aria-label={work.favorite ? "取消收藏" : "收藏"}
            title={work.favorite ? "取消收藏" : "收藏"}
            aria-pressed={work.favorite}
            disabled={props.favoriting}
            onClick={props.onToggleFavorite}
          >
            <Star size={15} fill={work.favorite ? "currentColor" : "none"} aria-hidden="true" />
          </button>
          <div className="vl-work-card__menu">
            <button type="button" className="vl-button vl-button--quiet" aria-label="更多操作" aria-expanded={menuOpen} onClick={() => setMenuOpen((open) => !open)}>
              <MoreHorizontal size={15} aria-hidden="true" />
            </button>
            {menuOpen ? (
              <div className="vl-work-card__menu-list" role="menu">
                <button type="button" role="menuitem" onClick={pick(props.onReveal)}>
                  <FolderOpen size={14} aria-hidden="true" /> 打开所在文件夹
                </button>
                <button type="button" role="menuitem" disabled={props.downloading} onClick={pick(props.onDownload)}>
                  <Download size={14} aria-hidden="true" /> {props.downloading ? "下载中…" : "下载作品"}
                </button>
              </div>
            ) : null}
          </div>
        </div>
        <p className="vl-work-card__cost">
          本次费用 <strong>{costText(work)}</strong>
        </p>
        <p className="vl-work-card__prompt">{work.prompt || "未记录提示词"}</p>
        <p className="vl-work-card__model">{props.modelName}</p>
        <div className="vl-work-card__chips">
          {imageChips(work).map((chip) => (
            <span key={chip}>{chip}</span>
          ))}
        </div>
        <div className="vl-work-card__actions">
          <button type="button" className="vl-button" onClick={props.onReuse}>
            <Copy size={14} aria-hidden="true" /> 复用参数
          </button>
          <button type="button" className="vl-button" aria-label="删除" title="删除" onClick={props.onDelete}>
            <Trash2 size={14} aria-hidden="true" />
          </button>
        </div>
      </div>
    </article>
  );
}
