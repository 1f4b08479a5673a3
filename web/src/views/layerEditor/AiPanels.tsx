// The panels of the AI features: the local edit after a lasso or a doodle, crop-and-expand, and matting.

import { useState } from "react";
import type { LayerAiAction } from "../../bridge/workRecords";
import { modelMenu, pickModel } from "./aiModels";
import { imageLayer, insertAbove, newId, placeLocalEdit, updateLayer, type EditorLayer } from "./composition";
import { runCropExpand, type CropPhase } from "./cropExpandRun";
import { ratioFrameAround, ratioFrameWithin } from "./cropFrame";
import { CROP_TEXTS, defaultResolution, offeredResolutions } from "./cropRequest";
import { ACTION_TITLES, LOCAL_EDIT_TEXTS, MAX_EDIT_TEXT, progressLine, type EditPhase } from "./localEdit";
import { MATTING_TEXTS } from "./matting";
import { runLocalEdit } from "./localEditRun";
import { runMatting } from "./mattingRun";
import type { Rect } from "./pixels";
import type { LayerEditor } from "./useLayerEditor";
import { Select } from "../../ui/Select";

function PanelError({ text }: { text: string | null }) {
  return text ? (
    <p className="vl-layer-error" role="alert">
      {text}
    </p>
  ) : null;
}

function ModelMenu({ editor, feature, value, onChange }: { editor: LayerEditor; feature: "image.process" | "image.expand"; value: string; onChange(id: string): void }) {
  const menu = modelMenu(editor.app.settings, feature);
  if (menu.length === 0) return <p className="vl-layer-note">请在设置中添加图片处理模型</p>;
  return (
    <Select label="模型" value={value} onChange={onChange}>
      <option value="">默认模型</option>
      {menu.map((entry) => (
        <option key={entry.id} value={entry.id}>
          {entry.name}
        </option>
      ))}
    </Select>
  );
}

export function LocalEditPanel({ editor }: { editor: LayerEditor }) {
  const { aiTarget, composition } = editor;
  const [text, setText] = useState("");
  const [asking, setAsking] = useState<LayerAiAction | null>(null);
  const [recordId, setRecordId] = useState("");
  const [error, setError] = useState<string | null>(null);
  if (!aiTarget || !composition) return null;

  const run = (action: LayerAiAction, wording: string) => {
    const model = pickModel(editor.app.settings, "image.process", recordId);
    setError(null);
    void editor.runExclusive(
      progressLine(action, "preparing", 0),
      (started) => {
        const startedAt = Date.now();
        let phase: EditPhase = "preparing";
        const show = () => editor.setBusy(progressLine(action, phase, Date.now() - startedAt));
        const ticking = window.setInterval(show, 1000);
        return runLocalEdit({
          composition: started,
          layerId: aiTarget.layerId,
          pictures: editor.pictures,
          action,
          text: wording,
          model,
          doodleStrokeIds: aiTarget.strokeIds,
          onPhase: (next: EditPhase) => {
            phase = next;
            show();
          },
        })
          .finally(() => window.clearInterval(ticking));
      },
      (outcome, started) => {
        if (!editor.unchangedSince(started)) {
          setError(LOCAL_EDIT_TEXTS.changed);
          return;
        }
        editor.addPicture(outcome.merged.path, outcome.picture);
        const placed = newId("layer");
        editor.apply((current) => placeLocalEdit(current, outcome.layerId, outcome.merged, placed));
        editor.setSelectedId(placed);
        editor.setAiTarget(null);
        setAsking(null);
        setText("");
      },
      setError,
    );
  };

  const sketch = aiTarget.kind === "sketch";
  const runAsked = () => run(sketch ? "sketch" : "modify", text);
  const label = sketch ? "想把涂鸦变成什么？" : "想把选区修改成什么？";
  const disabled = editor.busy !== null;
  return (
    <section className="vl-layer-ai" aria-label="AI 局部编辑">
      {!sketch && asking === null ? (
        <div className="vl-layer-row">
          <button type="button" className="vl-button vl-button--primary" disabled={disabled} onClick={() => run("erase", "")}>
            消除
          </button>
          <button type="button" className="vl-button" disabled={disabled} onClick={() => setAsking("modify")}>
            修改
          </button>
        </div>
      ) : (
        <>
          <label className="vl-layer-field vl-layer-field--column">
            <span>{label}</span>
            <textarea
              aria-label={label}
              maxLength={MAX_EDIT_TEXT}
              value={text}
              disabled={disabled}
              onChange={(event) => setText(event.target.value)}
              onKeyDown={(event) => {
                if (event.key === "Enter" && (event.ctrlKey || event.metaKey)) {
                  event.preventDefault();
                  runAsked();
                }
              }}
            />
          </label>
          <button type="button" className="vl-button vl-button--primary" disabled={disabled} onClick={runAsked}>
            {sketch ? "涂鸦生成" : ACTION_TITLES.modify}
          </button>
        </>
      )}
      <ModelMenu editor={editor} feature="image.process" value={recordId} onChange={setRecordId} />
      <PanelError text={error} />
    </section>
  );
}

const RATIO_PRESETS: [string, string][] = [
  ["free", "自由裁剪"],
  ["3:4", "3:4"],
  ["9:16", "9:16"],
  ["1:1", "1:1"],
  ["16:9", "16:9"],
];

const CROP_SIDE_NAMES = { x: "左", y: "上", width: "宽", height: "高" } as const;

export function CropPanel({ editor }: { editor: LayerEditor }) {
  const { composition, cropFrame } = editor;
  const ratio = editor.cropRatio;
  const [expand, setExpand] = useState(false);
  const [recordId, setRecordId] = useState("");
  const [error, setError] = useState<string | null>(null);
  const model = pickModel(editor.app.settings, "image.expand", recordId);
  const modelId = model?.modelId ?? "";
  const [resolution, setResolution] = useState(() => defaultResolution(modelId));
  if (!composition || !cropFrame) return null;
  const offered = offeredResolutions(modelId);
  const chosenResolution = offered.includes(resolution) ? resolution : defaultResolution(modelId);
  const setSide = (key: keyof Rect, value: number) => {
    if (!Number.isFinite(value)) return;
    const next = { ...cropFrame, [key]: Math.round(value) };
    next.width = Math.min(4096, Math.max(1, next.width));
    next.height = Math.min(4096, Math.max(1, next.height));
    editor.setCropFrame(next);
  };
  const chooseRatio = (next: string) => {
    editor.setCropRatio(next);
    if (!expand) {
      editor.setCropFrame(ratioFrameWithin(composition.width, composition.height, next));
      return;
    }
    const frame = ratioFrameAround(composition.width, composition.height, next);
    if (frame) editor.setCropFrame(frame);
    else setError(CROP_TEXTS.ratioTooLarge);
  };
  const generate = () => {
    setError(null);
    void editor.runExclusive(
      "正在准备扩图参考",
      (started) =>
        runCropExpand({
          composition: started,
          pictures: editor.pictures,
          frame: cropFrame,
          model,
          resolution: chosenResolution,
          presets: editor.app.settings.imagePromptPresets,
          onPhase: (phase: CropPhase) => editor.setBusy(phase),
        }),
      (outcome, started) => {
        if (!editor.unchangedSince(started)) {
          setError(CROP_TEXTS.changed);
          return;
        }
        editor.addPicture(outcome.result.path, outcome.picture);
        const frame = outcome.frame;
        editor.apply((current) => {
          const sources = current.layers.filter((layer) => layer.visible).map((layer) => layer.id);
          const cropped = { ...current, width: frame.width, height: frame.height, strokes: [], selection: undefined, guides: [] };
          const hidden = cropped.layers.map((layer) => ({ ...layer, x: layer.x - frame.x, y: layer.y - frame.y, visible: false }));
          const result: EditorLayer = {
            ...imageLayer(outcome.result, frame.width, frame.height, frame),
            name: outcome.result.name,
            expansionSourceLayerIds: sources,
          };
          return { ...cropped, layers: [...hidden, result] };
        });
        editor.cropApplied();
      },
      setError,
    );
  };

  const disabled = editor.busy !== null;
  return (
    <section className="vl-layer-crop" aria-label="裁剪">
      <div className="vl-layer-row">
        {RATIO_PRESETS.map(([id, text]) => (
          <button key={id} type="button" className={"vl-button" + (ratio === id ? " vl-button--primary" : "")} disabled={disabled} onClick={() => chooseRatio(id)}>
            {text}
          </button>
        ))}
      </div>
      <div className="vl-layer-crop__sides">
        {(["x", "y", "width", "height"] as const).map((key) => (
          <label key={key} className="vl-layer-crop__side">
            <span>{CROP_SIDE_NAMES[key]}</span>
            <input
              className="vl-input"
              type="number"
              inputMode="numeric"
              aria-label={`裁切${CROP_SIDE_NAMES[key]}`}
              value={cropFrame[key]}
              disabled={disabled}
              onChange={(event) => setSide(key, Number(event.target.value))}
            />
          </label>
        ))}
      </div>
      <label className="vl-layer-row">
        <input
          type="checkbox"
          checked={expand}
          disabled={disabled}
          onChange={(event) => {
            setExpand(event.target.checked);
            if (event.target.checked && ratio !== "free" && !ratioFrameAround(composition.width, composition.height, ratio)) setError("该比例无法完整保留原画布，请选择自由裁剪或其他比例。");
          }}
        />
        扩图
      </label>
      {expand ? (
        <>
          <ModelMenu editor={editor} feature="image.expand" value={recordId} onChange={setRecordId} />
          <label className="vl-layer-field">
            <span>最大输出画质</span>
            <Select label="最大输出画质" value={chosenResolution} disabled={disabled} onChange={setResolution}>
              {offered.map((value) => (
                <option key={value} value={value}>
                  {value.toUpperCase()}
                </option>
              ))}
            </Select>
          </label>
          <button type="button" className="vl-button vl-button--primary" disabled={disabled} onClick={generate}>
            生成扩图
          </button>
        </>
      ) : null}
      <div className="vl-layer-row">
        <button type="button" className="vl-button" disabled={disabled} onClick={editor.cancelCrop}>
          取消
        </button>
        <button type="button" className="vl-button vl-button--primary" disabled={disabled} onClick={() => editor.applyCrop(cropFrame)}>
          完成
        </button>
      </div>
      <PanelError text={error} />
    </section>
  );
}

export function runMattingAction(editor: LayerEditor) {
  const settings = editor.app.settings;
  const model = pickModel(settings, "image.process");
  void editor.runExclusive(
    "自动抠图 · 正在准备图片",
    (started) =>
      runMatting({
        composition: started,
        layerId: editor.selectedId,
        pictures: editor.pictures,
        model,
        poolEmpty: modelMenu(settings, "image.process").length === 0,
        template: settings.semanticLayerPromptTemplate,
        onPhase: (phase) => editor.setBusy(`自动抠图 · ${{ preparing: "正在准备图片", generating: "正在等待 AI 生成", extracting: "正在提取物体" }[phase]}`),
      }),
    (outcome, started) => {
      if (!editor.unchangedSince(started)) {
        editor.setMessage({ tone: "error", text: MATTING_TEXTS.changed });
        return;
      }
      const source = started.layers.find((layer) => layer.id === outcome.layerId);
      if (!source) {
        editor.setMessage({ tone: "error", text: MATTING_TEXTS.layerGone });
        return;
      }
      const plain = (name: string, reference: EditorLayer["reference"], visible: boolean): EditorLayer => ({
        ...source,
        id: newId("layer"),
        name,
        reference,
        visible,
        opacity: 1,
        blendMode: "normal",
        maskEnabled: false,
        maskStrokes: [],
        paintStrokes: [],
      });
      for (const picture of [outcome.map, ...outcome.objects]) editor.addPicture(picture.reference.path, picture.picture);
      const added = [plain(outcome.map.name, outcome.map.reference, false), ...outcome.objects.map((object) => plain(object.name, object.reference, true))];
      editor.apply((current) => insertAbove(updateLayer(current, source.id, { visible: false }), source.id, added));
      editor.setSelectedId(added[1]?.id ?? null);
    },
  );
}

