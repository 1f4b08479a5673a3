// LegacyImportDialog: the works library's "导入旧作品库" dialog. The user picks an older installation's folder,
// previews what it holds, and imports it into the signed-in account's works.
//
// Mounting: render it while the dialog is open and unmount it in `onClose`; each mount starts with an empty
// folder field and no preview, as opening the dialog should.
//
//   <LegacyImportDialog onClose={() => setImporting(false)} />
//
// Props:
//   onClose()            the dialog asks to close: "取消", the corner button, Escape or a press outside it (never
//                        while a command runs), and after a successful import.
//   pickFolder?()        the folder picker; defaults to the system picker for one folder. Tests hand in their own.
//
// Everything else comes from the page's state: the preview calls inspect_library_import, the import goes through
// the `importLibraryRecords` action (which merges the returned tasks into the task list, newest first), and the
// success notice is shown with `notify`. A failure stays in the dialog as an alert.

import { FolderOpen, History, TriangleAlert } from "lucide-react";
import { useState } from "react";
import { inspectLibraryImport } from "../../../bridge/commands/media";
import { pickLibraryFolder } from "../../../bridge/files";
import type { LibraryImportPreview } from "../../../bridge/workRecords";
import { errorText } from "../../../lib/errorText";
import { trimText } from "../../../lib/text";
import { useApp } from "../../../state/AppProvider";
import { ErrorLine } from "../../../ui/formParts";
import { ModalFrame } from "../../../ui/ModalFrame";
import {
  LEGACY_IMPORT_TEXT as TEXT,
  canImport,
  canInspect,
  footerText,
  importButtonText,
  importNotice,
  moreRecordsText,
  previewFigures,
  previewRows,
} from "./legacyImport";
import "./legacyImport.css";

export interface LegacyImportDialogProps {
  onClose(): void;
  pickFolder?: () => Promise<string | null>;
}

type Busy = "idle" | "inspecting" | "importing";

export function LegacyImportDialog({ onClose, pickFolder = pickLibraryFolder }: LegacyImportDialogProps) {
  const { importLibraryRecords, notify } = useApp();
  const [folder, setFolder] = useState("");
  const [preview, setPreview] = useState<LibraryImportPreview | null>(null);
  const [busy, setBusy] = useState<Busy>("idle");
  const [error, setError] = useState("");
  const running = busy !== "idle";

  const choose = async () => {
    setError("");
    try {
      const chosen = await pickFolder();
      if (chosen === null) return;
      setFolder(chosen);
      setPreview(null);
    } catch (failure) {
      setError(errorText(failure));
    }
  };

  const inspect = async () => {
    setBusy("inspecting");
    setError("");
    try {
      setPreview(await inspectLibraryImport(trimText(folder)));
    } catch (failure) {
      setPreview(null);
      setError(errorText(failure));
    } finally {
      setBusy("idle");
    }
  };

  const runImport = async () => {
    setBusy("importing");
    setError("");
    try {
      const result = await importLibraryRecords(trimText(folder));
      const notice = importNotice(result);
      notify("success", notice.title, notice.message);
      onClose();
    } catch (failure) {
      setError(errorText(failure));
      setBusy("idle");
    }
  };

  const rows = preview ? previewRows(preview) : [];
  const more = preview ? moreRecordsText(preview) : null;

  return (
    <ModalFrame label={TEXT.title} closeLabel={TEXT.cancel} onClose={onClose} closable={!running} className="vl-modal--wide vl-legacy-import">
      <p className="vl-modal__eyebrow">{TEXT.eyebrow}</p>
      <h2 className="vl-modal__title">{TEXT.title}</h2>
      <p className="vl-modal__text">{TEXT.intro}</p>

      <label className="vl-legacy-import__field">
        <span>{TEXT.field}</span>
        <div className="vl-legacy-import__picker">
          <input type="text" readOnly value={folder} placeholder={TEXT.placeholder} aria-label={TEXT.field} />
          <button type="button" className="vl-button" disabled={running} onClick={() => void choose()}>
            <FolderOpen size={15} aria-hidden="true" />
            {TEXT.choose}
          </button>
        </div>
      </label>
      <p className="vl-legacy-import__hint">{TEXT.hint}</p>

      <button
        type="button"
        className="vl-button vl-button--primary vl-legacy-import__inspect"
        disabled={!canInspect(folder, running)}
        onClick={() => void inspect()}
      >
        <History size={15} aria-hidden="true" />
        {busy === "inspecting" ? TEXT.inspecting : TEXT.inspect}
      </button>

      {preview === null ? (
        <div className="vl-legacy-import__note">
          <strong>{TEXT.readOnlyNote}</strong>
          <span>{TEXT.readOnlyDetail}</span>
        </div>
      ) : (
        <section className="vl-legacy-import__preview" aria-label={preview.sourceLabel}>
          <div className="vl-legacy-import__figures">
            {previewFigures(preview).map((figure) => (
              <div key={figure.label} className={"vl-legacy-import__figure" + (figure.warning ? " is-warning" : "")}>
                <strong>{figure.value}</strong>
                <span>{figure.label}</span>
              </div>
            ))}
          </div>
          {rows.length === 0 ? (
            <p className="vl-legacy-import__empty">{TEXT.empty}</p>
          ) : (
            <ul className="vl-legacy-import__items">
              {rows.map((row, index) => (
                <li key={row.id + ":" + index} data-legacy-item={row.id}>
                  <div>
                    <strong>{row.title}</strong>
                    <span>{row.prompt}</span>
                  </div>
                  <span className="vl-legacy-import__cost">{row.cost}</span>
                  {row.warning ? <TriangleAlert size={15} className="vl-legacy-import__warning" aria-label={TEXT.missingMedia} /> : null}
                </li>
              ))}
            </ul>
          )}
          {more ? <p className="vl-legacy-import__more">{more}</p> : null}
        </section>
      )}

      <ErrorLine text={error} />

      <footer className="vl-legacy-import__footer">
        <span className="vl-legacy-import__source">{footerText(preview)}</span>
        <div className="vl-modal__actions">
          <button type="button" className="vl-button" disabled={running} onClick={onClose}>
            {TEXT.cancel}
          </button>
          <button type="button" className="vl-button vl-button--primary" disabled={!canImport(preview, running)} onClick={() => void runImport()}>
            {importButtonText(preview, busy === "importing")}
          </button>
        </div>
      </footer>
    </ModalFrame>
  );
}
