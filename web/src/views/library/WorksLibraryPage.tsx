// "作品库": the account's finished videos and generated images beside the prompt templates. Lists, filters and
// texts come from libraryView; this view wires them to the commands and the page state container.

import { Grid2X2, History, ImagePlus, List, RotateCw } from "lucide-react";
import { useDeferredValue, useMemo, useState, type KeyboardEvent, type PointerEvent } from "react";
import { favoriteImageWork, deleteImageWork } from "../../bridge/commands/images";
import { copyMediaReference } from "../../bridge/files";
import type { ImageWork, VideoTask } from "../../bridge/workRecords";
import { errorText } from "../../lib/errorText";
import { useApp } from "../../state/AppProvider";
import { managedModelLabeller } from "../../state/notices/modelLabels";
import { localStore, readStoredText, sessionStore, writeStoredText } from "../../state/webStorage";
import { SearchField } from "../../ui/SearchField";
import { WindowedGrid } from "../../ui/WindowedGrid";
import { DeleteWorkDialog } from "../tasks/DeleteWorkDialog";
import { revealResult, saveVideoCopy } from "../tasks/resultFiles";
import { TaskCard } from "../tasks/TaskCard";
import { REUSE_SUFFIX, RETRY_SUFFIX, draftFromTask } from "../tasks/taskView";
import { PromptTemplatesView } from "../templates/PromptTemplatesView";
import { ImageWorkCard } from "./ImageWorkCard";
import { LegacyImportDialog } from "./legacyImport/LegacyImportDialog";
import { LEGACY_IMPORT_TEXT } from "./legacyImport/legacyImport";
import { WorkPreviewDialog } from "./WorkPreviewDialog";
import {
  RATIO_STORAGE_KEY,
  REUSE_REQUEST_KEY,
  SORT_OPTIONS,
  completedVideos,
  downloadFileName,
  emptyState,
  filteredWorks,
  ratioAfterKey,
  reuseRequest,
  sortedWorks,
  storedRatio,
  clampRatio,
  type LibraryFilter,
  type LibraryLayout,
  type LibrarySort,
  type LibraryTab,
} from "./libraryView";
import { useImageWorks } from "./useImageWorks";
import "../../ui/controls.css";
import "../tasks/tasks.css";
import "./library.css";
import { Select } from "../../ui/Select";

const workKey = (work: { id: string }) => work.id;

interface Deleting {
  work: ImageWork;
  busy: boolean;
  error: string;
}

export function WorksLibraryPage() {
  const app = useApp();
  const { tasks, settings, notify, setPage, patchTask, removeTask, loadDraft, submit } = app;
  const accountId = app.account.session?.user.id ?? "";
  const images = useImageWorks(accountId);
  const [tab, setTab] = useState<LibraryTab>("video");
  const [search, setSearch] = useState("");
  const [favoritesOnly, setFavoritesOnly] = useState(false);
  const [sort, setSort] = useState<LibrarySort>("newest");
  const [layout, setLayout] = useState<LibraryLayout>("grid");
  const [ratio, setRatio] = useState(() => storedRatio(readStoredText(localStore(), RATIO_STORAGE_KEY)));
  const [favoriting, setFavoriting] = useState<ReadonlySet<string>>(new Set());
  const [downloading, setDownloading] = useState<ReadonlySet<string>>(new Set());
  const [previewing, setPreviewing] = useState<ImageWork | null>(null);
  const [deleting, setDeleting] = useState<Deleting | null>(null);
  const [deletingVideo, setDeletingVideo] = useState<VideoTask | null>(null);
  const [importingLegacy, setImportingLegacy] = useState(false);

  // The field shows each keystroke at once; the lists follow when the page has time. Sorting is kept apart from
  // the search, so a keystroke filters the sorted list again instead of sorting it again.
  const searched = useDeferredValue(search);
  const filter: LibraryFilter = { search: searched, favoritesOnly, sort };
  const videos = useMemo(() => completedVideos(tasks), [tasks]);
  const sortedVideos = useMemo(() => sortedWorks(videos, sort), [videos, sort]);
  const sortedImages = useMemo(() => sortedWorks(images.works, sort), [images.works, sort]);
  const shownVideos = useMemo(() => filteredWorks(sortedVideos, searched, favoritesOnly), [sortedVideos, searched, favoritesOnly]);
  const shownImages = useMemo(() => filteredWorks(sortedImages, searched, favoritesOnly), [sortedImages, searched, favoritesOnly]);
  const modelName = managedModelLabeller(settings);

  const keepRatio = (next: number) => {
    setRatio(next);
    writeStoredText(localStore(), RATIO_STORAGE_KEY, String(next));
  };
  const dragSeparator = (event: PointerEvent<HTMLDivElement>) => {
    const container = event.currentTarget.parentElement;
    if (!container) return;
    event.currentTarget.setPointerCapture(event.pointerId);
    const move = (moveEvent: globalThis.PointerEvent) => {
      const box = container.getBoundingClientRect();
      if (box.width > 0) keepRatio(clampRatio((moveEvent.clientX - box.left) / box.width));
    };
    const target = event.currentTarget;
    const end = () => {
      target.removeEventListener("pointermove", move);
      target.removeEventListener("pointerup", end);
    };
    target.addEventListener("pointermove", move);
    target.addEventListener("pointerup", end);
  };
  const separatorKey = (event: KeyboardEvent<HTMLDivElement>) => {
    const next = ratioAfterKey(ratio, event.key);
    if (next === null) return;
    event.preventDefault();
    keepRatio(next);
  };

  const marking = (set: (update: (marks: ReadonlySet<string>) => ReadonlySet<string>) => void, id: string, on: boolean) =>
    set((marks) => {
      const next = new Set(marks);
      if (on) next.add(id);
      else next.delete(id);
      return next;
    });

  const toggleFavorite = async (work: ImageWork) => {
    marking(setFavoriting, work.id, true);
    try {
      await favoriteImageWork(work.id, !work.favorite);
      images.setWorks((works) => works.map((entry) => (entry.id === work.id ? { ...entry, favorite: !work.favorite } : entry)));
      images.reload(true);
    } catch (failure) {
      notify("error", "收藏更新失败", errorText(failure));
    } finally {
      marking(setFavoriting, work.id, false);
    }
  };

  const download = async (work: ImageWork) => {
    marking(setDownloading, work.id, true);
    try {
      const path = await copyMediaReference(work.output, downloadFileName(work));
      if (path !== null) notify("success", "作品已下载", `已保存到：${path}`);
    } catch (failure) {
      notify("error", "下载失败", errorText(failure));
    } finally {
      marking(setDownloading, work.id, false);
    }
  };

  const reveal = (path: string | null | undefined) => void revealResult(path, notify);

  const reuse = (work: ImageWork) => {
    writeStoredText(sessionStore(), REUSE_REQUEST_KEY, reuseRequest(accountId, work));
    setPage("canvas");
  };

  const copyPrompt = (work: ImageWork) => {
    navigator.clipboard
      .writeText(work.prompt)
      .then(() => notify("success", "提示词已复制", ""))
      .catch((failure) => notify("error", "复制失败", errorText(failure)));
  };

  const remove = async (work: ImageWork, deleteFiles: boolean) => {
    setDeleting({ work, busy: true, error: "" });
    try {
      await deleteImageWork(work.id, deleteFiles);
      setDeleting(null);
      images.setWorks((works) => works.filter((entry) => entry.id !== work.id));
      images.reload(true);
      notify("success", "图像已删除", deleteFiles ? "图片与参数文件已删除。" : "本地图片与参数文件已保留。");
    } catch (failure) {
      setDeleting({ work, busy: false, error: errorText(failure) });
    }
  };

  const clearFilters = () => {
    setSearch("");
    setFavoritesOnly(false);
  };

  const shownCount = tab === "image" ? shownImages.length : shownVideos.length;
  const listShape = {
    className: `vl-library__works vl-library__works--${layout}`,
    minColumnWidth: layout === "grid" ? 240 : undefined,
    gap: layout === "grid" ? 14 : 10,
  };
  const imageCard = (work: ImageWork) => (
    <ImageWorkCard
      work={work}
      modelName={modelName(work.model)}
      favoriting={favoriting.has(work.id)}
      downloading={downloading.has(work.id)}
      onPreview={() => setPreviewing(work)}
      onToggleFavorite={() => void toggleFavorite(work)}
      onReveal={() => reveal(work.output.path)}
      onDownload={() => void download(work)}
      onReuse={() => reuse(work)}
      onDelete={() => setDeleting({ work, busy: false, error: "" })}
    />
  );
  const videoCard = (task: VideoTask) => (
    <TaskCard
      task={task}
      onReveal={() => reveal(task.outputPath)}
      onSaveCopy={() => void saveVideoCopy(task, notify)}
      onToggleFavorite={() => void patchTask({ ...task, favorite: !task.favorite }).catch((failure) => notify("error", "收藏更新失败", errorText(failure)))}
      onRegenerate={() => void submit(draftFromTask(task, RETRY_SUFFIX)).catch(() => undefined)}
      onReuse={() => {
        loadDraft(draftFromTask(task, REUSE_SUFFIX));
        setPage("create");
      }}
      onDelete={() => setDeletingVideo(task)}
    />
  );
  const empty = emptyState(tab, filter);

  return (
    <section className="vl-library" style={{ gridTemplateColumns: `${ratio}fr 8px ${1 - ratio}fr` }}>
      <div className="vl-library__main">
        <header className="vl-page-head">
          <h1>作品库</h1>
          <div className="vl-library__head-actions">
            <button type="button" className="vl-button" onClick={() => setImportingLegacy(true)}>
              <History size={15} aria-hidden="true" /> {LEGACY_IMPORT_TEXT.open}
            </button>
            {tab === "image" ? (
              <button type="button" className="vl-button vl-button--primary" onClick={() => setPage("canvas")}>
                <ImagePlus size={15} aria-hidden="true" /> 创建图像
              </button>
            ) : null}
          </div>
        </header>
        <div className="vl-library__tabs" role="tablist" aria-label="作品类型">
          {(
            [
              ["video", "视频", String(videos.length)],
              ["image", "图像", images.loading ? "…" : String(images.works.length)],
            ] as const
          ).map(([id, label, count]) => (
            <button key={id} type="button" role="tab" aria-selected={tab === id} className={"vl-chip" + (tab === id ? " vl-chip--active" : "")} onClick={() => setTab(id)}>
              {label} <span className="vl-library__count">{count}</span>
            </button>
          ))}
        </div>
        <div className="vl-library__toolbar">
          <SearchField label="搜索名称、提示词、模型或标签" value={search} onChange={setSearch} />
          <button type="button" className={"vl-chip" + (favoritesOnly ? " vl-chip--active" : "")} aria-pressed={favoritesOnly} onClick={() => setFavoritesOnly((on) => !on)}>
            收藏
          </button>
          <Select label="排序" width="auto" value={sort} onChange={(value) => setSort(value as LibrarySort)}>
            {SORT_OPTIONS.map((option) => (
              <option key={option.id} value={option.id}>
                {option.label}
              </option>
            ))}
          </Select>
          <div className="vl-library__layouts" role="group" aria-label="布局">
            <button type="button" className="vl-button vl-button--quiet" aria-label="网格" aria-pressed={layout === "grid"} onClick={() => setLayout("grid")}>
              <Grid2X2 size={15} aria-hidden="true" />
            </button>
            <button type="button" className="vl-button vl-button--quiet" aria-label="列表" aria-pressed={layout === "list"} onClick={() => setLayout("list")}>
              <List size={15} aria-hidden="true" />
            </button>
          </div>
        </div>
        {tab === "image" && images.error ? (
          <div className="vl-empty" role="alert">
            <h3>无法读取图像作品</h3>
            <p>{images.error}</p>
            <button type="button" className="vl-button" onClick={() => images.reload()}>
              <RotateCw size={14} aria-hidden="true" /> 重新读取
            </button>
          </div>
        ) : tab === "image" && images.loading && images.works.length === 0 ? (
          <p className="vl-library__loading">正在读取图像作品…</p>
        ) : shownCount === 0 ? (
          <div className="vl-empty">
            <h3>{empty.title}</h3>
            {empty.text ? <p>{empty.text}</p> : null}
            {empty.clearable ? (
              <button type="button" className="vl-button" onClick={clearFilters}>
                清除筛选
              </button>
            ) : (
              <div className="vl-empty__actions">
                <button type="button" className="vl-button vl-button--primary" onClick={() => setPage("canvas")}>
                  前往画布创作
                </button>
                <button type="button" className="vl-button" onClick={() => setImportingLegacy(true)}>
                  {LEGACY_IMPORT_TEXT.open}
                </button>
              </div>
            )}
          </div>
        ) : (
          // One list per tab and layout, so neither keeps the other's row heights or scroll room.
          tab === "image" ? (
            <WindowedGrid key={"image-" + layout} {...listShape} items={shownImages} itemKey={workKey} rowHeightGuess={layout === "grid" ? 390 : 200} renderItem={imageCard} />
          ) : (
            <WindowedGrid key={"video-" + layout} {...listShape} items={shownVideos} itemKey={workKey} rowHeightGuess={260} renderItem={videoCard} />
          )
        )}
      </div>
      <div
        className="vl-library__separator"
        role="separator"
        aria-orientation="vertical"
        aria-label="调整作品库与模板宽度"
        aria-valuemin={38}
        aria-valuemax={76}
        aria-valuenow={Math.round(ratio * 100)}
        tabIndex={0}
        onPointerDown={dragSeparator}
        onKeyDown={separatorKey}
      />
      <aside className="vl-library__templates">
        <PromptTemplatesView variant="embedded" />
      </aside>
      {previewing ? (
        <WorkPreviewDialog
          work={previewing}
          modelName={modelName(previewing.model)}
          downloading={downloading.has(previewing.id)}
          onCopyPrompt={() => copyPrompt(previewing)}
          onReveal={() => reveal(previewing.output.path)}
          onDownload={() => void download(previewing)}
          onReuse={() => reuse(previewing)}
          onClose={() => setPreviewing(null)}
        />
      ) : null}
      {deleting ? (
        <DeleteWorkDialog
          title={deleting.work.title}
          mediaLabel="图片"
          text="请选择是否保留本地图片。删除文件后，引用此图片的画布节点可能无法显示它。"
          busy={deleting.busy}
          error={deleting.error}
          onClose={() => setDeleting(null)}
          onChoose={(deleteFiles) => void remove(deleting.work, deleteFiles)}
        />
      ) : null}
      {deletingVideo ? (
        <DeleteWorkDialog
          title={deletingVideo.title}
          mediaLabel="视频"
          onClose={() => setDeletingVideo(null)}
          onChoose={(deleteFiles) => {
            setDeletingVideo(null);
            void removeTask(deletingVideo.id, deleteFiles);
          }}
        />
      ) : null}
      {importingLegacy ? <LegacyImportDialog onClose={() => setImportingLegacy(false)} /> : null}
    </section>
  );
}
