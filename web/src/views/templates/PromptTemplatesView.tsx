// The prompt template view: the whole page "templates", or a compact panel embedded in the works library. It
// holds no data of its own; the templates and every change go through the page state container.

import { Plus } from "lucide-react";
import { useState } from "react";
import type { PromptTemplate } from "../../bridge/workRecords";
import { useApp } from "../../state/AppProvider";
import { defaultDraft } from "../../state/draft";
import { errorText } from "../../lib/errorText";
import { CreateTemplateDialog } from "./CreateTemplateDialog";
import { ConfirmDialog } from "../../ui/ConfirmDialog";
import { TemplateCard } from "./TemplateCard";
import { SearchField } from "../../ui/SearchField";
import { ALL_CATEGORIES, NO_FILTER, TEMPLATE_CATEGORIES, shownTemplates, type TemplateFilter } from "./templateView";
import "../../ui/controls.css";
import "./templates.css";

export type TemplatesVariant = "page" | "embedded";

function Heading({ variant, count, onCreate }: { variant: TemplatesVariant; count: number; onCreate(): void }) {
  if (variant === "embedded") {
    return (
      <header className="vl-page-head vl-page-head--embedded">
        <div>
          <p className="vl-page-head__eyebrow">创作灵感</p>
          <h2>
            提示词模板 <span className="vl-templates__count">{count}</span>
          </h2>
        </div>
        <button type="button" className="vl-button vl-button--primary" onClick={onCreate}>
          <Plus size={15} aria-hidden="true" /> 新建
        </button>
      </header>
    );
  }
  return (
    <header className="vl-page-head">
      <div>
        <p className="vl-page-head__eyebrow">中文镜头语言库</p>
        <h1>提示词模板</h1>
        <p className="vl-page-head__lead">保存你常用的镜头描述，创作时可以随时复用。</p>
      </div>
      <button type="button" className="vl-button vl-button--primary" onClick={onCreate}>
        <Plus size={15} aria-hidden="true" /> 新建模板
      </button>
    </header>
  );
}

export function PromptTemplatesView({ variant = "page" }: { variant?: TemplatesVariant }) {
  const { templates, saveTemplate, removeTemplate, loadDraft, setPage, notify } = useApp();
  const [filter, setFilter] = useState<TemplateFilter>(NO_FILTER);
  const [creating, setCreating] = useState(false);
  const [deleting, setDeleting] = useState<PromptTemplate | null>(null);
  const shown = shownTemplates(templates, filter);
  const open = () => setCreating(true);

  const use = (template: PromptTemplate) => {
    loadDraft({ ...defaultDraft(), title: template.name, prompt: template.prompt });
    setPage("create");
    notify("success", "模板已载入", "已将“" + template.name + "”放入创作台。");
  };

  const copy = (template: PromptTemplate) => {
    navigator.clipboard
      .writeText(template.prompt)
      .then(() => notify("success", "已复制", "提示词已复制到剪贴板。"))
      .catch((error) => console.warn("Unable to copy the prompt:", errorText(error)));
  };

  return (
    <section className={`vl-templates vl-templates--${variant}`}>
      <Heading variant={variant} count={templates.length} onCreate={open} />
      {templates.length === 0 ? (
        <div className="vl-empty">
          <h3>创建你的第一个提示词模板</h3>
          <p>这里不会预置示例内容，所有模板都由你自己创建和管理。</p>
          <button type="button" className="vl-button vl-button--primary" onClick={open}>
            <Plus size={15} aria-hidden="true" /> 新建模板
          </button>
        </div>
      ) : (
        <>
          <div className="vl-templates__toolbar">
            <div className="vl-templates__tabs" role="tablist" aria-label="模板分类">
              {[ALL_CATEGORIES, ...TEMPLATE_CATEGORIES].map((category) => (
                <button
                  key={category}
                  type="button"
                  role="tab"
                  aria-selected={filter.category === category}
                  className={"vl-chip" + (filter.category === category ? " vl-chip--active" : "")}
                  onClick={() => setFilter((f) => ({ ...f, category }))}
                >
                  {category}
                </button>
              ))}
            </div>
            <SearchField label="搜索模板" value={filter.search} onChange={(search) => setFilter((f) => ({ ...f, search }))} />
            <label className="vl-switch">
              <input
                type="checkbox"
                checked={filter.favoritesOnly}
                onChange={(e) => setFilter((f) => ({ ...f, favoritesOnly: e.target.checked }))}
              />
              <span>只看收藏</span>
            </label>
          </div>
          {shown.length === 0 ? (
            <div className="vl-empty">
              <h3>没有找到匹配的模板</h3>
              <p>可以清除搜索、分类和收藏筛选后再查看。</p>
              <button type="button" className="vl-button" onClick={() => setFilter(NO_FILTER)}>
                清除筛选
              </button>
            </div>
          ) : (
            <div className="vl-templates__grid">
              {shown.map((template, position) => (
                <TemplateCard
                  key={template.id}
                  template={template}
                  position={position}
                  onUse={() => use(template)}
                  onCopy={() => copy(template)}
                  onDelete={() => setDeleting(template)}
                  // A failure leaves the list as it was; the rejection reaches the error reports.
                  onToggleFavorite={() => void saveTemplate({ ...template, favorite: !template.favorite })}
                />
              ))}
            </div>
          )}
        </>
      )}
      {creating ? <CreateTemplateDialog onClose={() => setCreating(false)} /> : null}
      {deleting ? (
        <ConfirmDialog
          title="删除提示词模板？"
          text={"“" + deleting.name + "”将从当前设备永久删除，此操作无法撤销。"}
          confirmLabel="删除模板"
          onCancel={() => setDeleting(null)}
          onConfirm={() => {
            void removeTemplate(deleting.id);
            setDeleting(null);
          }}
        />
      ) : null}
    </section>
  );
}

export function TemplatesPage() {
  return <PromptTemplatesView variant="page" />;
}
