// Automatic matting from the request to the cut-outs: the model's flat map is classed in the worker, then each
// object is cut out of the layer's picture and stored.

import { processReferenceImage } from "../../bridge/commands/images";
import type { MediaReference } from "../../bridge/workRecords";
import type { ModelPick } from "./aiModels";
import { MAX_LAYERS, type Composition } from "./composition";
import { isSingleImageModel, nameStem } from "./localEdit";
import { cutObject, mapObjects, mapShapeRefusal, MAP_COLOURS, mattingPrompt, mattingResolution, MATTING_TEXTS, repaintMap } from "./matting";
import { pixelJobs } from "./pixelClient";
import { canvasOf, drawnPixels, loadPicture, saveCanvasPng } from "./pictures";
import { naturalSize, type PictureSet } from "./render";

export interface MattingRequest {
  composition: Composition;
  layerId: string | null;
  pictures: PictureSet;
  model: ModelPick | null;
  poolEmpty: boolean;
  template: string;
  onPhase(phase: "preparing" | "generating" | "extracting"): void;
}

export interface MattedPicture {
  name: string;
  reference: MediaReference;
  picture: HTMLImageElement;
}

export interface MattingOutcome {
  layerId: string;
  map: MattedPicture;
  objects: MattedPicture[];
}

function failure(text: string): never {
  throw new Error(text);
}

export async function runMatting(request: MattingRequest): Promise<MattingOutcome> {
  const { composition, model } = request;
  const layer = composition.layers.find((candidate) => candidate.id === request.layerId);
  const picture = layer ? request.pictures.get(layer.reference.path) : undefined;
  if (!layer || !picture) failure(MATTING_TEXTS.noLayer);
  if (request.poolEmpty || !model) failure(MATTING_TEXTS.noModel);
  if (!model.hasKey) failure(MATTING_TEXTS.noKey);
  if (composition.layers.length > MAX_LAYERS - 2) failure(MATTING_TEXTS.layerBudget);
  if (isSingleImageModel(model.modelId)) failure(MATTING_TEXTS.singleImageModel);

  request.onPhase("preparing");
  const { width, height } = naturalSize(picture);
  const prompt = mattingPrompt(request.template, width, height);
  request.onPhase("generating");
  const answer = await processReferenceImage({
    reference: layer.reference,
    prompt,
    size: "auto",
    resolution: mattingResolution(model.modelId),
    model: model.modelId,
    modelRecordId: model.recordId,
    archivePrompt: "",
  });

  request.onPhase("extracting");
  const map = await loadPicture(answer);
  const shapeRefusal = mapShapeRefusal(map.naturalWidth, map.naturalHeight, width, height);
  if (shapeRefusal) failure(shapeRefusal);
  const mapPixels = drawnPixels(map, width, height, false);
  // The worker takes its own copy: the map is repainted from it afterwards.
  const classes = await pixelJobs.classifyMap({ ...mapPixels, data: mapPixels.data.slice() });
  const objects = mapObjects(classes, composition.layers.length);
  if (typeof objects === "string") failure(objects);

  const stem = nameStem(layer.name);
  const imagePixels = drawnPixels(picture, width, height);
  const store = async (name: string, canvas: HTMLCanvasElement): Promise<MattedPicture> => {
    const reference = await saveCanvasPng(canvas, name);
    return { name, reference, picture: await loadPicture(reference) };
  };
  const savedMap = await store(`${stem}-语义分区`, canvasOf(repaintMap(classes, mapPixels)));
  const cutOuts: MattedPicture[] = [];
  for (const objectClass of objects) {
    cutOuts.push(await store(`${stem}-${MAP_COLOURS[objectClass].name}-抠图`, canvasOf(cutObject(imagePixels, classes, objectClass))));
  }
  return { layerId: layer.id, map: savedMap, objects: cutOuts };
}
