// The collapsible sidebar: the brand, the navigation, the recycle bin, the settings and the footer.

import { ChevronsLeft, ChevronsRight, Clapperboard, Film, Images, Layers, ListChecks, Settings, Trash2, Workflow } from "lucide-react";
import type { ComponentType } from "react";
import { useApp } from "../../state/AppProvider";
import { PAGE_VERSION } from "../../state/appVersion";
import { isActiveTask } from "../../state/taskList";
import { localStore } from "../../state/webStorage";
import { BrandMark } from "../../ui/BrandMark";
import { NAVIGATION, SETTINGS_LABEL, SETTINGS_PAGE } from "./navigation";
import { openCanvasRecycleBin } from "./recycleBin";

const ICONS: Record<string, ComponentType<{ size?: number; "aria-hidden"?: boolean }>> = {
  create: Clapperboard,
  canvas: Workflow,
  layerEditor: Layers,
  editor: Film,
  tasks: ListChecks,
  library: Images,
};

export function Sidebar({ collapsed, onToggle }: { collapsed: boolean; onToggle(): void }) {
  const { page, setPage, tasks } = useApp();
  const running = tasks.filter(isActiveTask).length;
  const toggleLabel = collapsed ? "展开主菜单" : "折叠主菜单";
  return (
    <aside className={"vl-sidebar" + (collapsed ? " vl-sidebar--collapsed" : "")}>
      <div className="vl-sidebar__brand">
        <BrandMark size={32} />
        {collapsed ? null : (
          <div className="vl-sidebar__brand-text">
            <strong>Velmora</strong>
            <span>AI 创作工作台</span>
            <small>v{PAGE_VERSION}</small>
          </div>
        )}
        <button type="button" className="vl-sidebar__toggle" aria-label={toggleLabel} title={toggleLabel} onClick={onToggle}>
          {collapsed ? <ChevronsRight size={16} aria-hidden="true" /> : <ChevronsLeft size={16} aria-hidden="true" />}
        </button>
      </div>
      <nav className="vl-sidebar__nav" aria-label="主要导航">
        {collapsed ? null : <p className="vl-sidebar__section">工作区</p>}
        {NAVIGATION.map(({ id, label }) => {
          const Icon = ICONS[id];
          return (
            <button
              key={id}
              type="button"
              className={"vl-sidebar__item" + (page === id ? " vl-sidebar__item--current" : "")}
              aria-current={page === id ? "page" : undefined}
              title={collapsed ? label : undefined}
              onClick={() => setPage(id)}
            >
              <Icon size={18} aria-hidden={true} />
              <span className="vl-sidebar__label">{label}</span>
              {id === "tasks" && running > 0 ? <span className="vl-sidebar__count">{running}</span> : null}
            </button>
          );
        })}
      </nav>
      <div className="vl-sidebar__spacer" />
      <button type="button" className="vl-sidebar__item" title={collapsed ? "回收站" : undefined} onClick={() => openCanvasRecycleBin(page, setPage, localStore())}>
        <Trash2 size={18} aria-hidden="true" />
        <span className="vl-sidebar__label">回收站</span>
      </button>
      <button
        type="button"
        className={"vl-sidebar__item" + (page === SETTINGS_PAGE ? " vl-sidebar__item--current" : "")}
        aria-current={page === SETTINGS_PAGE ? "page" : undefined}
        title={collapsed ? SETTINGS_LABEL : undefined}
        onClick={() => setPage(SETTINGS_PAGE)}
      >
        <Settings size={18} aria-hidden="true" />
        <span className="vl-sidebar__label">{SETTINGS_LABEL}</span>
      </button>
      {/* The brand above already names the version, and the footer's key hint had no shortcut behind it, so the
          sidebar has no footer. */}
    </aside>
  );
}
