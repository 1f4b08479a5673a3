// One local AI edit from the region to the merged picture: the page prepares the three pictures, the backend
// asks the model, the worker lines the answer up and blends it in.

import { processReferenceImage } from "../../bridge/commands/images";
import type { LayerAiAction, MediaReference } from "../../bridge/workRecords";
import type { ModelPick } from "./aiModels";
import { canvasToLayerPixel, type Composition, type EditorLayer } from "./composition";
import {
  ACTION_LABELS,
  archivePrompt,
  editFrame,
  editResolution,
  localEditRefusal,
  LOCAL_EDIT_TEXTS,
  MAX_LOCAL_EDIT_PIXELS,
  nameStem,
  resultShapeRefusal,
  type EditPhase,
} from "./localEdit";
import { pixelJobs } from "./pixelClient";
import { canvasOf, context2d, framed, loadPicture, maskCanvas, newCanvas, pixelsOf, saveCanvasPng } from "./pictures";
import { alphaBounds, doodleRegion, fillPolygon, intersectRegions, regionTouchesLayer, type RegionMask } from "./regionField";
import type { Point } from "./regionField";
import { drawStroke, layerBitmap, naturalSize, renderComposition, type PictureSet } from "./render";

export interface LocalEditRequest {
  composition: Composition;
  layerId: string;
  pictures: PictureSet;
  action: LayerAiAction;
  text: string;
  model: ModelPick | null;
  // The brush strokes of the doodle (sketch only).
  doodleStrokeIds: string[];
  onPhase(phase: EditPhase): void;
}

export interface LocalEditOutcome {
  layerId: string;
  merged: MediaReference;
  picture: HTMLImageElement;
}

function failure(text: string): never {
  throw new Error(text);
}

// The pictures an edit works on, in the work image's pixels: the source (without the doodle being turned into an
// object), that doodle's ink, and where the lasso's canvas points land.
interface WorkImages {
  width: number;
  height: number;
  source: HTMLCanvasElement;
  ink: HTMLCanvasElement;
  // The picture the doodle is drawn over for the guide.
  guideBase: HTMLCanvasElement;
  toWork(point: Point): Point;
}

// An image layer works on its own picture at its natural size, strokes and all.
function imageLayerWork(layer: EditorLayer, picture: HTMLImageElement | HTMLCanvasElement, doodleIds: ReadonlySet<string>): WorkImages {
  const { width, height } = naturalSize(picture);
  const source = layerBitmap(layer, picture, doodleIds);
  const ink = newCanvas(width, height);
  for (const stroke of layer.paintStrokes) {
    if (doodleIds.has(stroke.id)) drawStroke(context2d(ink), stroke, width / stroke.layerWidth, height / stroke.layerHeight);
  }
  return { width, height, source, ink, guideBase: source, toWork: (point) => canvasToLayerPixel(layer, width, height, point) };
}

// A doodle layer has no picture worth editing: the work image is the whole composition at canvas size (without
// the doodle being turned into an object), the doodle layer's own strokes are the ink, and the guide is the full
// composition.
function doodleLayerWork(composition: Composition, layer: EditorLayer, pictures: PictureSet, doodleIds: ReadonlySet<string>): WorkImages {
  const only = (strokes: EditorLayer["paintStrokes"]) => ({ ...composition, strokes: [], layers: [{ ...layer, visible: true, paintStrokes: strokes }] });
  const withoutDoodle = composition.layers.map((entry) => (entry.id === layer.id ? { ...entry, paintStrokes: entry.paintStrokes.filter((stroke) => !doodleIds.has(stroke.id)) } : entry));
  return {
    width: composition.width,
    height: composition.height,
    source: renderComposition({ ...composition, layers: withoutDoodle }, pictures),
    ink: renderComposition(only(layer.paintStrokes.filter((stroke) => doodleIds.has(stroke.id))), pictures),
    guideBase: renderComposition(composition, pictures),
    toWork: (point) => point,
  };
}

export async function runLocalEdit(request: LocalEditRequest): Promise<LocalEditOutcome> {
  const { composition, action, model } = request;
  const layer = composition.layers.find((candidate) => candidate.id === request.layerId);
  const picture = layer ? request.pictures.get(layer.reference.path) : undefined;
  const refusal = localEditRefusal({
    layerVisible: !!layer && !!picture && layer.visible && layer.opacity > 0,
    layerCount: composition.layers.length,
    model: model ? { id: model.modelId, hasKey: model.hasKey } : null,
    action,
    text: request.text,
  });
  if (refusal) failure(refusal);
  const target = layer!;
  const model_ = model!;
  request.onPhase("preparing");
  const { width: naturalWidth, height: naturalHeight } = target.paintOnly ? composition : naturalSize(picture!);
  if (naturalWidth * naturalHeight > MAX_LOCAL_EDIT_PIXELS) failure(LOCAL_EDIT_TEXTS.tooLarge);

  const doodleIds = new Set(action === "sketch" ? request.doodleStrokeIds : []);
  const work = target.paintOnly ? doodleLayerWork(composition, target, request.pictures, doodleIds) : imageLayerWork(target, picture!, doodleIds);
  const { width, height, source } = work;
  const sourcePixels = pixelsOf(source);
  const selection = composition.selection;
  const lasso = selection && selection.length >= 3 ? fillPolygon(width, height, selection.map(work.toWork)) : null;
  let region: RegionMask;
  let guide: HTMLCanvasElement | null = null;
  if (action === "sketch") {
    if (!target.paintStrokes.some((stroke) => doodleIds.has(stroke.id))) failure(LOCAL_EDIT_TEXTS.doodleUndone);
    const box = alphaBounds(pixelsOf(work.ink), 8);
    if (!box) failure(LOCAL_EDIT_TEXTS.doodleGone);
    region = doodleRegion(width, height, box);
    if (lasso) region = intersectRegions(region, lasso);
    guide = newCanvas(width, height);
    context2d(guide).drawImage(work.guideBase, 0, 0);
    context2d(guide).drawImage(work.ink, 0, 0);
  } else {
    region = lasso ?? failure(LOCAL_EDIT_TEXTS.noLasso);
  }
  if (!regionTouchesLayer(region, sourcePixels)) failure(LOCAL_EDIT_TEXTS.regionMisses);

  const field = await pixelJobs.regionField(region);
  const frame = editFrame(model_.modelId, width, height);
  if (typeof frame === "string") failure(frame);
  const label = ACTION_LABELS[action];
  const framedSource = framed(source, frame.width, frame.height, frame.x, frame.y, "#ffffff");
  const framedMask = framed(maskCanvas(width, height, field.requestMask), frame.width, frame.height, frame.x, frame.y, "#000000");
  const references = [await saveCanvasPng(framedSource, `${label}-原图`), await saveCanvasPng(framedMask, `${label}-编辑区域`)];
  if (guide) references.push(await saveCanvasPng(framed(guide, frame.width, frame.height, frame.x, frame.y, "#ffffff"), `${label}-涂鸦引导`));

  request.onPhase("generating");
  const text = request.text.trim();
  const answer = await processReferenceImage({
    reference: references[0],
    prompt: text,
    size: frame.ratio.text,
    resolution: editResolution(model_.modelId),
    model: model_.modelId,
    modelRecordId: model_.recordId,
    archivePrompt: archivePrompt(action, text),
    references,
    layerAiAction: action,
  });

  request.onPhase("merging");
  const answered = await loadPicture(answer);
  const shapeRefusal = resultShapeRefusal(model_.modelId, frame, answered.naturalWidth, answered.naturalHeight);
  if (shapeRefusal) failure(shapeRefusal);
  const sx = answered.naturalWidth / frame.width;
  const sy = answered.naturalHeight / frame.height;
  const cut = newCanvas(width, height);
  context2d(cut).drawImage(answered, frame.x * sx, frame.y * sy, width * sx, height * sy, 0, 0, width, height);
  const { merged } = await pixelJobs.mergeLocal(sourcePixels, pixelsOf(cut), field.weights, field.samples);
  const mergedCanvas = canvasOf(merged);
  const saved = await saveCanvasPng(mergedCanvas, `${nameStem(target.name)}-${label}`);
  const shown = await loadPicture(saved);
  return { layerId: target.id, merged: saved, picture: shown };
}

