// One prompt template in the grid: its category, favourite switch, name, description, prompt and actions.

import { Copy, Sparkles, Star, Trash2 } from "lucide-react";
import type { PromptTemplate } from "../../bridge/workRecords";

export interface TemplateCardProps {
  template: PromptTemplate;
  position: number;
  onUse(): void;
  onCopy(): void;
  onDelete(): void;
  onToggleFavorite(): void;
}

export function TemplateCard({ template, position, onUse, onCopy, onDelete, onToggleFavorite }: TemplateCardProps) {
  const favoriteLabel = template.favorite ? "取消收藏" : "收藏模板";
  return (
    <article className="vl-template-card" data-template-id={template.id}>
      <div className={`vl-template-card__visual vl-template-card__visual--${position % 4}`}>
        <span className="vl-template-card__category">{template.category}</span>
        <button
          type="button"
          className="vl-template-card__favorite"
          aria-label={favoriteLabel}
          title={favoriteLabel}
          aria-pressed={template.favorite}
          onClick={onToggleFavorite}
        >
          <Star size={16} fill={template.favorite ? "currentColor" : "none"} aria-hidden="true" />
        </button>
      </div>
      <h3 className="vl-template-card__name">{template.name}</h3>
      <p className="vl-template-card__description">{template.description || "未填写模板说明"}</p>
      <blockquote className="vl-template-card__prompt">{template.prompt}</blockquote>
      <div className="vl-template-card__actions">
        <button type="button" className="vl-button vl-button--primary" onClick={onUse}>
          <Sparkles size={15} aria-hidden="true" /> 用此模板创作
        </button>
        <button type="button" className="vl-button" aria-label="复制提示词" title="复制提示词" onClick={onCopy}>
          <Copy size={15} aria-hidden="true" />
        </button>
        <button
          type="button"
          className="vl-button"
          aria-label={`删除模板“${template.name}”`}
          title={`删除模板“${template.name}”`}
          onClick={onDelete}
        >
          <Trash2 size={15} aria-hidden="true" />
        </button>
      </div>
    </article>
  );
}
