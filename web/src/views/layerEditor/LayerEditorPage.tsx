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
import "./layerEditor.css";
import "./benchHooks";
import { Select } from "../../ui/Select";

const TOOLS: { id: Tool; label: string; key: string; icon: typeof Move }[] = [
  { id: "move", label: "移动", key: "v", icon: Move },
  { id: "hand", label: "抓手", key: "h", icon: Hand },
  { id: "lasso", label: "套索", key: "l", icon: Lasso },
  { id: "brush", label: "画笔", key: "b", icon: Brush },
  { id: "eraser", label: "橡皮擦", key: "e", icon: Eraser },
  { id: "crop", label: "裁剪", key: "c", icon: Crop },
];

// Keys typed into a field belong to the field, not to the tools.
function typingIn(target: EventTarget | null): boolean {
  return target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement;
}

function useShortcuts(editor: LayerEditor, format: ExportFormat, chooseTool: (tool: Tool) => void) {
  const latest = useLatest({ editor, format, chooseTool });
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const { editor: e, format: f, chooseTool: choose } = latest.current;
      const typing = typingIn(event.target);
      const command = event.ctrlKey || event.metaKey;
      const key = event.key.toLowerCase();
      // Space borrows the hand while held; it must not also press the focused button.
      if (key === " " && !typing && !command) {
        event.preventDefault();
        if (!event.repeat) e.setSpaceHeld(true);
        return;
      }
      if (command && key === "s") {
        event.preventDefault();
        if (!e.busy && !e.cropFrame && !e.nothingVisible) e.save(f);
      } else if (command && key === "z") {
        event.preventDefault();
        if (event.shiftKey) e.redo();
        else e.undo();
      } else if (command && key === "j" && e.selectedId) {
        event.preventDefault();
        e.layerActions.duplicate(e.selectedId);
      } else if (command && key === "d") {
        event.preventDefault();
        e.apply((current) => ({ ...current, selection: undefined }));
        e.setAiTarget(null);
      } else if (!typing && !command && e.cropFrame && (key === "enter" || key === "escape")) {
        if (key === "enter") e.applyCrop(e.cropFrame);
        else {
          e.setCropFrame(null);
          e.setTool("move");
        }
      } else if (!typing && !command) {
        const tool = TOOLS.find((entry) => entry.key === key);
        if (tool && tool.id !== "crop") choose(tool.id);
      }
    };
    const onKeyUp = (event: KeyboardEvent) => {
      if (event.key !== " ") return;
      latest.current.editor.setSpaceHeld(false);
      if (!typingIn(event.target)) event.preventDefault();
    };
    const onBlur = () => latest.current.editor.setSpaceHeld(false);
    window.addEventListener("keydown", onKey);
    window.addEventListener("keyup", onKeyUp);
    window.addEventListener("blur", onBlur);
    return () => {
      window.removeEventListener("keydown", onKey);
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

  const chooseTool = (tool: Tool) => {
    editor.setTool(tool);
    if (tool === "crop" && composition) {
      editor.setCropRatio("free");
      editor.setCropFrame({ x: 0, y: 0, width: composition.width, height: composition.height });
    }
    if (tool !== "crop") editor.setCropFrame(null);
  };
  useShortcuts(editor, format, chooseTool);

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
              onClick={() => chooseTool(id)}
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
