// One task of the tasks page (compact form): status, title and time, prompt, progress or error, parameters,
// cost and the actions on it.

import { Copy, Download, FolderOpen, RotateCcw, Star, Trash2 } from "lucide-react";
import type { VideoTask } from "../../bridge/workRecords";
import { isActiveTask } from "../../state/taskList";
import {
  FAILED_WITHOUT_ERROR,
  parameterTags,
  pointsCost,
  progressLabel,
  taskBadge,
  taskTime,
} from "./taskView";

export interface TaskCardProps {
  task: VideoTask;
  onReveal(): void;
  onSaveCopy(): void;
  onToggleFavorite(): void;
  onRegenerate(): void;
  onReuse(): void;
  onDelete(): void;
}

export function TaskCard({ task, onReveal, onSaveCopy, onToggleFavorite, onRegenerate, onReuse, onDelete }: TaskCardProps) {
  const badge = taskBadge(task);
  const completed = task.status === "completed";
  const failed = task.status === "failed";
  const cost = pointsCost(task);
  const progress = Math.min(100, Math.max(0, Number(task.progress) || 0));
  return (
    <article className="vl-task-card" data-task-id={task.id}>
      <div className="vl-task-card__top">
        <span className={"vl-task-badge" + (badge.pulsing ? " vl-task-badge--running" : "") + (failed ? " vl-task-badge--failed" : "")}>
          {badge.pulsing ? <i className="vl-task-badge__dot" aria-hidden="true" /> : null}
          {badge.label}
        </span>
        <div className="vl-task-card__title">
          <h3 title={task.title}>{task.title}</h3>
          <time dateTime={task.createdAt}>{taskTime(task.createdAt)}</time>
        </div>
        {completed ? (
          <button
            type="button"
            className="vl-button vl-button--quiet"
            aria-label={task.favorite ? "取消收藏" : "收藏"}
            title={task.favorite ? "取消收藏" : "收藏"}
            aria-pressed={task.favorite}
            onClick={onToggleFavorite}
          >
            <Star size={15} fill={task.favorite ? "currentColor" : "none"} aria-hidden="true" />
          </button>
        ) : null}
      </div>
      <p className="vl-task-card__prompt">{task.prompt || "未填写提示词"}</p>
      {isActiveTask(task) ? (
        <div className="vl-task-progress">
          <div className="vl-task-progress__label">
            <span>{progressLabel(task)}</span>
            <span>{progress}%</span>
          </div>
          <div className="vl-task-progress__bar" role="progressbar" aria-label="视频生成进度" aria-valuemin={0} aria-valuemax={100} aria-valuenow={progress}>
            <span style={{ width: `${progress}%` }} />
          </div>
        </div>
      ) : null}
      {failed ? <p className="vl-task-card__error">{task.error || FAILED_WITHOUT_ERROR}</p> : null}
      <footer className="vl-task-card__footer">
        <span className="vl-task-card__tags">
          {parameterTags(task).map((tag) => (
            <span key={tag}>{tag}</span>
          ))}
        </span>
        {cost ? <span className="vl-task-card__cost">{cost}</span> : null}
      </footer>
      <div className="vl-task-card__actions">
        {completed ? (
          <button type="button" className="vl-button" onClick={onReveal}>
            <FolderOpen size={15} aria-hidden="true" /> 在资源管理器显示
          </button>
        ) : null}
        {completed ? (
          <button type="button" className="vl-button" onClick={onSaveCopy}>
            <Download size={15} aria-hidden="true" /> 保存成片
          </button>
        ) : null}
        {failed ? (
          <button type="button" className="vl-button" onClick={onRegenerate}>
            <RotateCcw size={15} aria-hidden="true" /> 重新生成
          </button>
        ) : null}
        <button type="button" className="vl-button" onClick={onReuse}>
          <Copy size={15} aria-hidden="true" /> 复用参数
        </button>
        <button type="button" className="vl-button" aria-label="删除" title="删除" onClick={onDelete}>
          <Trash2 size={15} aria-hidden="true" />
        </button>
      </div>
    </article>
  );
}
