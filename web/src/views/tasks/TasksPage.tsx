// "任务": the account's video tasks with their counters, filters and search, and the actions on one task. The
// page holds no task data; the list and every change go through the page state container.

import { Plus } from "lucide-react";
import { useDeferredValue, useMemo, useState } from "react";
import type { VideoTask } from "../../bridge/workRecords";
import { useApp } from "../../state/AppProvider";
import { DeleteWorkDialog } from "./DeleteWorkDialog";
import { revealResult, saveVideoCopy } from "./resultFiles";
import { SearchField } from "../../ui/SearchField";
import { WindowedGrid } from "../../ui/WindowedGrid";
import { TaskCard } from "./TaskCard";
import {
  REUSE_SUFFIX,
  RETRY_SUFFIX,
  TASK_FILTERS,
  draftFromTask,
  shownTasks,
  taskCounts,
  type TaskFilter,
} from "./taskView";
import "../../ui/controls.css";
import "./tasks.css";

const taskKey = (task: VideoTask) => task.id;

export function TasksPage() {
  const { tasks, patchTask, removeTask, loadDraft, setPage, submit, notify } = useApp();
  const [filter, setFilter] = useState<TaskFilter>("all");
  const [search, setSearch] = useState("");
  const [deleting, setDeleting] = useState<VideoTask | null>(null);
  // The field shows each keystroke at once; the list follows when the page has time, drawing only what is seen.
  const searched = useDeferredValue(search);
  const counts = useMemo(() => taskCounts(tasks), [tasks]);
  const shown = useMemo(() => shownTasks(tasks, filter, searched), [tasks, filter, searched]);
  const create = () => setPage("create");

  const reuse = (task: VideoTask) => {
    loadDraft(draftFromTask(task, REUSE_SUFFIX));
    setPage("create");
    notify("info", "参数已复制", "已在创作台恢复此任务的提示词和生成参数。");
  };

  const counters: [string, number, string][] = [
    ["正在运行", counts.active, "自动刷新"],
    ["已完成", counts.completed, "本地归档"],
    ["全部任务", counts.all, "历史累计"],
    ["需要处理", counts.failed, "可重新生成"],
  ];

  // A failure of these calls leaves the list as it was; the rejection reaches the error reports.
  return (
    <section className="vl-tasks">
      <header className="vl-page-head">
        <div>
          <p className="vl-page-head__eyebrow">后台任务中心</p>
          <h1>任务</h1>
          <p className="vl-page-head__lead">跟踪生成进度，失败任务可以保留参数后重新提交。</p>
        </div>
        <button type="button" className="vl-button vl-button--primary" onClick={create}>
          <Plus size={15} aria-hidden="true" /> 新建创作
        </button>
      </header>
      <div className="vl-tasks__counters">
        {counters.map(([label, value, note]) => (
          <div key={label} className="vl-tasks__counter">
            <span>{label}</span>
            <strong>{value}</strong>
            <small>{note}</small>
          </div>
        ))}
      </div>
      <div className="vl-tasks__toolbar">
        <div className="vl-tasks__filters" role="group" aria-label="任务筛选">
          {TASK_FILTERS.map(({ id, label }) => (
            <button
              key={id}
              type="button"
              className={"vl-chip" + (filter === id ? " vl-chip--active" : "")}
              aria-pressed={filter === id}
              onClick={() => setFilter(id)}
            >
              {label}
              {id === "active" && counts.active > 0 ? <span className="vl-tasks__filter-count">{counts.active}</span> : null}
            </button>
          ))}
        </div>
        <SearchField label="搜索任务" value={search} onChange={setSearch} />
      </div>
      {shown.length === 0 ? (
        <div className="vl-empty">
          <h3>没有找到任务</h3>
          <p>调整筛选条件，或者开始一次新的创作。</p>
          <button type="button" className="vl-button vl-button--primary" onClick={create}>
            开始创作
          </button>
        </div>
      ) : (
        <WindowedGrid
          className="vl-tasks__list"
          items={shown}
          itemKey={taskKey}
          minColumnWidth={300}
          gap={14}
          rowHeightGuess={260}
          renderItem={(task) => (
            <TaskCard
              task={task}
              onReveal={() => void revealResult(task.outputPath, notify)}
              onSaveCopy={() => void saveVideoCopy(task, notify)}
              onToggleFavorite={() => void patchTask({ ...task, favorite: !task.favorite })}
              // The submission reports its own failures.
              onRegenerate={() => void submit(draftFromTask(task, RETRY_SUFFIX)).catch(() => undefined)}
              onReuse={() => reuse(task)}
              onDelete={() => setDeleting(task)}
            />
          )}
        />
      )}
      {deleting ? (
        <DeleteWorkDialog
          title={deleting.title}
          mediaLabel="视频"
          onClose={() => setDeleting(null)}
          onChoose={(deleteFiles) => {
            setDeleting(null);
            void removeTask(deleting.id, deleteFiles);
          }}
        />
      ) : null}
    </section>
  );
}
