// The layer editor page: the editor's bar (取消, 保存, 完成), the tools, the picture and the panels.

import { Brush, Crop, Eraser, Hand, Lasso, Move, Redo2, Undo2 } from "lucide-react";
import { useEffect, useState } from "react";
import { useLatest } from "../../ui/useLatest";
import { ModalFrame } from "../../ui/ModalFrame";
import { CropPanel, LocalEditPanel, runMattingAction } from "./AiPanels";
import { MAX_LAYERS } from "./composition";
import { blankPicture, gradientPicture, textPicture } from "./editorText";
import { GuidePanel } from "./GuidePanel";
import { EXPORT_FORMATS, type ExportFormat } from "./exporting";
import { LayerPanel } from "./LayerPanel";
import { Stage } from "./Stage";
import { TextLayerDialog } from "./TextLayerDialog";
import { useLayerEditor, type LayerEditor, type Tool } from "./useLayerEditor";
import { LAYER_KEYS, type LayerCommand } from "./layerView";
import { typingInto } from "../../lib/keyTable";
import { useKeyTable } from "../../ui/useKeyTable";
import "./layerEditor.css";
import "./benchHooks";
import { Select } from "../../ui/Select";

const TOOLS: { id: Tool; label: string; icon: typeof Move }[] = [
  { id: "move", label: "移动", icon: Move },
  { id: "hand", label: "抓手", icon: Hand },
  { id: "lasso", label: "套索", icon: Lasso },
  { id: "brush", label: "画笔", icon: Brush },
  { id: "eraser", label: "橡皮擦", icon: Eraser },
  { id: "crop", label: "裁剪", icon: Crop },
];

// The editor's shortcuts from its key table. Space borrows the hand while held: its release and leaving the
// window give the hand back.
function useShortcuts(editor: LayerEditor, format: ExportFormat) {
  const commands = (command: LayerCommand, event: KeyboardEvent): void | "ignored" => {
    switch (command.kind) {
      case "save":
        if (!editor.busy && !editor.cropFrame && !editor.nothingVisible) editor.save(format);
        return;
      case "undo":
        return editor.undo();
      case "redo":
        return editor.redo();
      case "duplicate layer":
        if (!editor.selectedId) return "ignored";
        return editor.layerActions.duplicate(editor.selectedId);
      case "drop selection":
        editor.apply((current) => ({ ...current, selection: undefined }));
        return editor.setAiTarget(null);
      case "hold hand":
        if (!event.repeat) editor.setSpaceHeld(true);
        return;
      case "apply crop":
        if (!editor.cropFrame) return "ignored";
        return editor.applyCrop(editor.cropFrame);
      case "cancel crop":
        if (!editor.cropFrame) return "ignored";
        return editor.cancelCrop();
      case "tool":
        return editor.chooseTool(command.tool);
    }
  };
  useKeyTable(LAYER_KEYS, commands);
  const latest = useLatest(editor);
  useEffect(() => {
    const onKeyUp = (event: KeyboardEvent) => {
      if (event.key !== " ") return;
      latest.current.setSpaceHeld(false);
      if (!typingInto(event.target)) event.preventDefault();
    };
    const onBlur = () => latest.current.setSpaceHeld(false);
    window.addEventListener("keyup", onKeyUp);
    window.addEventListener("blur", onBlur);
    return () => {
      window.removeEventListener("keyup", onKeyUp);
      window.removeEventListener("blur", onBlur);
    };
  }, [latest]);
}

function LeaveDialog({ onStay, onLeave }: { onStay(): void; onLeave(): void }) {
  return (
    <ModalFrame label="放弃修改" closeLabel="关闭" onClose={onStay} cycle="buttons" className="vl-confirm">
      <p className="vl-modal__text">关闭将放弃本次未应用的修改。</p>
      <div className="vl-modal__actions">
        <button type="button" className="vl-button" onClick={onStay}>
          继续编辑
        </button>
        <button type="button" className="vl-button vl-button--danger" onClick={onLeave}>
          放弃修改
        </button>
      </div>
    </ModalFrame>
  );
}

export function LayerEditorPage() {
  const editor = useLayerEditor();
  const [format, setFormat] = useState<ExportFormat>("png");
  const [asking, setAsking] = useState(false);
  const [askingText, setAskingText] = useState(false);
  const [brushColor, setBrushColor] = useState("#ff3b30");
  const [brushSize, setBrushSize] = useState(24);
  const { composition } = editor;

  useShortcuts(editor, format);

  if (!editor.target) {
    return (
      <section className="vl-layer-editor vl-layer-editor--empty" aria-label="图层编辑">
        <p>在无限画布的图片上选择“图层编辑”即可在这里打开。</p>
      </section>
    );
  }
  const roomForLayer = editor.busy === null && !!composition && composition.layers.length < MAX_LAYERS;
  const blocked = editor.busy !== null || editor.cropFrame !== null || editor.nothingVisible;
  const cancel = () => (editor.changed ? setAsking(true) : editor.leave());
  return (
    <section className="vl-layer-editor" aria-label="图层编辑">
      <header className="vl-layer-bar">
        <button type="button" className="vl-button" onClick={cancel}>
          取消
        </button>
        <div className="vl-layer-bar__tools" role="toolbar" aria-label="工具">
          {TOOLS.map(({ id, label, icon: Icon }) => (
            <button
              key={id}
              type="button"
              className={"vl-layer-icon" + (editor.tool === id ? " vl-layer-icon--active" : "")}
              aria-label={label}
              aria-pressed={editor.tool === id}
              disabled={editor.busy !== null}
              onClick={() => editor.chooseTool(id)}
            >
              <Icon size={16} />
            </button>
          ))}
          <button type="button" className="vl-layer-icon" aria-label="撤销" disabled={!editor.history?.past.length || editor.busy !== null} onClick={editor.undo}>
            <Undo2 size={16} />
          </button>
          <button type="button" className="vl-layer-icon" aria-label="重做" disabled={!editor.history?.future.length || editor.busy !== null} onClick={editor.redo}>
            <Redo2 size={16} />
          </button>
          {editor.tool === "brush" || editor.tool === "eraser" ? (
            <>
              <input type="color" aria-label="画笔颜色" value={brushColor} onChange={(event) => setBrushColor(event.target.value)} />
              <input type="range" aria-label="画笔大小" min={2} max={120} value={brushSize} onChange={(event) => setBrushSize(Number(event.target.value))} />
            </>
          ) : null}
        </div>
        <div className="vl-layer-bar__end">
          <Select label="导出格式" value={format} onChange={(value) => setFormat(value as ExportFormat)}>
            {EXPORT_FORMATS.map((entry) => (
              <option key={entry.id} value={entry.id}>
                {entry.label}
              </option>
            ))}
          </Select>
          <button type="button" className="vl-button" disabled={blocked} onClick={() => editor.save(format)}>
            保存
          </button>
          <button type="button" className="vl-button vl-button--primary" disabled={blocked || editor.message?.tone === "error"} onClick={editor.finish}>
            完成
          </button>
        </div>
      </header>
      <div className="vl-layer-body">
        <Stage editor={editor} brushColor={brushColor} brushSize={brushSize} />
        <aside className="vl-layer-side">
          {editor.busy ? (
            <p className="vl-layer-progress" role="status">
              {editor.busy}
            </p>
          ) : null}
          {editor.message ? (
            <p className={`vl-layer-message vl-layer-message--${editor.message.tone}`} role={editor.message.tone === "error" ? "alert" : "status"}>
              {editor.message.text}
            </p>
          ) : null}
          {editor.cropFrame ? <CropPanel editor={editor} /> : <LocalEditPanel key={editor.aiTarget?.layerId ?? "none"} editor={editor} />}
          <div className="vl-layer-row">
            <button type="button" className="vl-button" disabled={editor.busy !== null || !editor.selectedId} onClick={() => runMattingAction(editor)}>
              自动抠图
            </button>
            <button
              type="button"
              className="vl-button"
              disabled={!roomForLayer}
              onClick={() => setAskingText(true)}
            >
              添加文字
            </button>
            <button
              type="button"
              className="vl-button"
              disabled={!roomForLayer}
              onClick={() => composition && editor.addDrawnLayer("渐变", gradientPicture(composition.width, composition.height, brushColor, "rgba(255,255,255,0)"))}
            >
              添加渐变
            </button>
            <button type="button" className="vl-button" disabled={!roomForLayer} onClick={() => composition && editor.addDrawnLayer("涂鸦", blankPicture(composition.width, composition.height), "doodle")}>
              新建涂鸦图层
            </button>
          </div>
          <GuidePanel editor={editor} />
          <LayerPanel editor={editor} />
        </aside>
      </div>
      {askingText ? (
        <TextLayerDialog
          onCancel={() => setAskingText(false)}
          onAdd={(text) => {
            setAskingText(false);
            if (composition) editor.addDrawnLayer(`文字-${text.slice(0, 12)}`, textPicture(composition.width, composition.height, text, brushColor));
          }}
        />
      ) : null}
      {asking ? (
        <LeaveDialog
          onStay={() => setAsking(false)}
          onLeave={() => {
            setAsking(false);
            editor.leave();
          }}
        />
      ) : null}
    </section>
  );
}
