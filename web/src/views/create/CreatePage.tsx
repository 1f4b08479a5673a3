// "视频创作": the one current draft, its references and parameters, and its submission. The draft and the
// submission live in the page state container, so the user may leave the page while a submission runs; this
// view only edits the draft through the rules beside it.

import { Clapperboard, Images, Loader2 } from "lucide-react";
import { useState, type ClipboardEvent, type DragEvent } from "react";
import { importClipboardImages, inspectMedia, readPromptDocuments } from "../../bridge/commands/media";
import { droppedFiles } from "../../bridge/shell";
import { pickMedia, pickPromptDocuments } from "../../bridge/files";
import type { GenerationDraft, MediaReference, MediaTemplate, PromptDocuments } from "../../bridge/workRecords";
import { errorText } from "../../lib/errorText";
import { useApp } from "../../state/AppProvider";
import { usePresetRunner } from "../canvas/nodes/imageProcessing/usePresetRunner";
import { MediaTemplateShelf } from "../templates/MediaTemplateShelf";
import { OPTIMIZING_REFUSAL, isPromptDocument, isRefusal, switchedMode, withDocumentText, withParameters } from "./draftEdits";
import { checkWanMedia } from "./mediaInput";
import { chosenModel, videoPool } from "./modelChoice";
import { ParameterPanel } from "./ParameterPanel";
import { MODE_OPTIONS, WAN_MODE_LABEL, protocolOf, tierClick, type ParameterChange } from "./parameters";
import { PRECHECK_TITLE, precheckReason, promptLimit } from "./precheck";
import { generateButtonText, uploadStatusCard } from "./progressText";
import { PromptBox } from "./PromptBox";
import { ReferenceList } from "./ReferenceList";
import { addReferences, movedReference, referenceLimits, withAlias, withoutReference, type Refusal } from "./references";
import { modelFamily } from "./videoModels";
import "../../ui/controls.css";
import "./create.css";

const LARGE_VIDEO_LIMIT_MB = 100;

export function CreatePage() {
  const app = useApp();
  const { draft, setDraft, settings, submission, notify, imageProcessingJobs, promptOptimizationJob } = app;
  const [shelfOpen, setShelfOpen] = useState(false);
  // The result replaces the picture in the draft (the starter does that when nobody else takes it).
  const presets = usePresetRunner();
  const pool = videoPool(settings);
  const chosen = chosenModel(settings, draft.parameters, pool);
  const family = modelFamily(draft.parameters.model, chosen?.entry.protocol ?? protocolOf(pool, draft.parameters.modelRecordId, draft.parameters.model));
  const processingIds = Object.keys(imageProcessingJobs);
  const { mode } = draft.parameters;
  const limits = referenceLimits(mode, family === "wan");
  const optimizing = promptOptimizationJob?.templateName ?? null;
  const reason = precheckReason({
    draft,
    poolEmpty: pool.length === 0,
    model: chosen,
    family,
    processing: draft.references.some((reference) => processingIds.includes(reference.id)),
  });

  const refuse = (refusal: Refusal) => notify("info", refusal.title, refusal.message);
  const report = (title: string) => (error: unknown) => notify("error", title, errorText(error));
  const edit = (change: (current: GenerationDraft) => GenerationDraft) => setDraft(change);
  const changeParameters = (change: ParameterChange) => edit((current) => withParameters(current, change, pool));

  const attach = (incoming: MediaReference[]) => {
    if (incoming.length === 0) return;
    let refusals: Refusal[] = [];
    edit((current) => {
      const result = addReferences(current.references, incoming, current.parameters.mode, family === "wan");
      refusals = result.refusals;
      return { ...current, references: result.references };
    });
    refusals.forEach(refuse);
  };
  const inspectAndAttach = (paths: string[]) => {
    if (paths.length > 0) inspectMedia(paths, LARGE_VIDEO_LIMIT_MB).then(attach, report("素材添加失败"));
  };

  const applyDocuments = (documents: PromptDocuments | null) => {
    if (!documents) return;
    let notice = { title: "", message: "" };
    edit((current) => {
      const imported = withDocumentText(current.prompt, documents, promptLimit(family));
      notice = imported.notice;
      return { ...current, prompt: imported.prompt };
    });
    notify("success", notice.title, notice.message);
  };
  const importDocuments = () => {
    if (optimizing !== null) return refuse(OPTIMIZING_REFUSAL);
    pickPromptDocuments().then(applyDocuments, report("文档导入失败"));
  };

  // Documents dropped anywhere fill the prompt; media join the references.
  const drop = (event: DragEvent<HTMLElement>) => {
    event.preventDefault();
    event.stopPropagation();
    const pictures = [...event.dataTransfer.files];
    droppedFiles().then((paths) => attachDropped(paths, pictures), report("素材添加失败"));
  };
  const attachDropped = (paths: readonly string[], pictures: File[]) => {
    const documents = paths.filter((path) => isPromptDocument(path));
    const media = paths.filter((path) => !isPromptDocument(path));
    if (documents.length > 0) {
      if (optimizing !== null) refuse(OPTIMIZING_REFUSAL);
      else readPromptDocuments(documents).then(applyDocuments, report("文档导入失败"));
    }
    if (mode === "t2v") return;
    if (media.length > 0) inspectAndAttach(media);
    else if (paths.length === 0) importClipboardImages(pictures).then(attach, report("素材添加失败"));
  };

  const paste = (event: ClipboardEvent<HTMLElement>) => {
    const files = [...event.clipboardData.files].filter((file) => file.type.startsWith("image/"));
    if (files.length === 0 || mode === "t2v") return;
    event.preventDefault();
    importClipboardImages(files).then(attach, report("素材添加失败"));
  };

  const addFromTemplate = (template: MediaTemplate) => inspectAndAttach([template.path]);
  // A template dragged from the shelf joins the references when it is let go over them.
  const dragTemplate = (template: MediaTemplate) => {
    const release = (event: PointerEvent) => {
      window.removeEventListener("pointerup", release);
      if (document.elementFromPoint(event.clientX, event.clientY)?.closest(".vl-create__references")) addFromTemplate(template);
    };
    window.addEventListener("pointerup", release);
  };

  const pickMode = (next: string) => {
    const result = switchedMode(draft, next, pool, processingIds);
    if (isRefusal(result)) refuse(result);
    else setDraft(result);
  };

  const pickTier = (tier: string) => {
    const click = tierClick(draft.parameters, family, tier, pool);
    if (click.kind === "refused") notify("info", click.title, click.message);
    else changeParameters(click.change);
  };

  const generate = async () => {
    if (reason) return notify("info", PRECHECK_TITLE, reason);
    const userId = app.account.session?.user.id;
    try {
      await app.submit(draft, family === "wan" ? { prepare: checkWanMedia } : {});
    } catch {
      return; // the submission showed its own notice
    }
    if (userId && userId === app.account.session?.user.id) edit((current) => ({ ...current, title: "", prompt: "", references: [] }));
  };

  const card = uploadStatusCard(submission.active, submission.progress);
  const modes = family === "wan" ? [{ id: "multi", label: WAN_MODE_LABEL, hint: MODE_OPTIONS[0].hint }] : MODE_OPTIONS;

  return (
    <section className="vl-create" onPaste={paste} onDragOver={(event) => event.preventDefault()} onDrop={drop}>
      <div className="vl-create__main">
        <div className="vl-create__modes" role="group" aria-label="创作方式">
          {modes.map((option) => (
            <button
              key={option.id}
              type="button"
              className={"vl-create__mode" + (mode === option.id ? " vl-create__mode--active" : "")}
              aria-pressed={mode === option.id}
              onClick={() => pickMode(option.id)}
            >
              <strong>{option.label}</strong>
              <small>{option.hint}</small>
            </button>
          ))}
        </div>
        <label className="vl-field">
          <span>作品标题</span>
          <input className="vl-input" aria-label="作品标题" value={draft.title} onChange={(event) => edit((current) => ({ ...current, title: event.target.value }))} />
        </label>
        {limits.total > 0 ? (
          <div className="vl-create__reference-area">
            <div className="vl-create__area-head">
              <span>参考素材</span>
              <button type="button" className={"vl-chip" + (shelfOpen ? " vl-chip--active" : "")} aria-pressed={shelfOpen} onClick={() => setShelfOpen((open) => !open)}>
                <Images size={14} aria-hidden="true" /> 素材模板
              </button>
            </div>
            <ReferenceList
              references={draft.references}
              limit={limits.total}
              processingIds={processingIds}
              onAdd={() => pickMedia({ mode, multiple: true, maxVideoSizeMb: LARGE_VIDEO_LIMIT_MB }).then(attach, report("素材添加失败"))}
              onAlias={(id, text) => edit((current) => ({ ...current, references: withAlias(current.references, id, text) }))}
              onRemove={(id) => edit((current) => ({ ...current, references: withoutReference(current.references, id, current.parameters.mode) }))}
              onMove={(from, to) => edit((current) => ({ ...current, references: movedReference(current.references, from, to, current.parameters.mode) }))}
              onSaveTemplate={(reference) => void app.saveMediaTemplate(reference).catch(report("素材模板保存失败"))}
              presets={settings.imagePromptPresets}
              onPreset={(reference, preset) => presets.run(reference, preset, draft.references)}
            />
            {presets.dialog}
            {shelfOpen ? <MediaTemplateShelf onAdd={addFromTemplate} onStartDrag={dragTemplate} onClose={() => setShelfOpen(false)} /> : null}
          </div>
        ) : null}
        <PromptBox
          prompt={draft.prompt}
          limit={promptLimit(family)}
          family={family}
          hint={reason}
          settings={settings}
          optimizingTemplate={optimizing}
          onPrompt={(prompt) => edit((current) => ({ ...current, prompt }))}
          onImportDocuments={importDocuments}
          onDrop={drop}
          onOptimize={(templateId, recordId) => app.startPromptOptimization(templateId, recordId)}
        />
        <div className="vl-create__submit">
          {card ? (
            <div className="vl-create__status" role="status" aria-label="上传进度">
              <Loader2 size={16} className="vl-spin" aria-hidden="true" />
              <div>
                <strong>{card.title}</strong>
                <small>{card.detail}</small>
              </div>
            </div>
          ) : null}
          <button type="button" className="vl-button vl-button--primary vl-create__generate" disabled={submission.active} onClick={() => void generate()}>
            {submission.active ? <Loader2 size={16} className="vl-spin" aria-hidden="true" /> : <Clapperboard size={16} aria-hidden="true" />}
            {generateButtonText(submission.active, submission.progress)}
          </button>
        </div>
      </div>
      <ParameterPanel
        settings={settings}
        parameters={draft.parameters}
        pool={pool}
        family={family}
        onChange={changeParameters}
        onTier={pickTier}
      />
    </section>
  );
}
