// A works-library image brought back to the canvas: the library leaves {accountId, work} in session storage and
// opens the canvas, which builds a new board from it with the work's prompt, references and parameters.

import type { ImageWork, MediaReference } from "../../../bridge/workRecords";
import { newNode, type CanvasLink, type CanvasNode } from "./boardRecords";

export const REUSE_INCOMPLETE = "作品参数不完整，无法复用。";
export const REUSE_ZOOM = 0.8;

export function reuseNotice(modelFound: boolean): { tone: "success" | "info"; title: string; message: string } {
  return modelFound
    ? { tone: "success", title: "图像参数已载入", message: "已创建画布副本并载入提示词、参考图和参数，确认后即可生成。" }
    : { tone: "info", title: "图像参数已载入", message: "已创建画布副本。原作品的服务或模型已不在当前生成模型池，请核对模型后生成。" };
}

export interface ReuseModel {
  model: string;
  modelRecordId: string;
  found: boolean;
}

export interface ReuseBoard {
  name: string;
  nodes: CanvasNode[];
  links: CanvasLink[];
  modelFound: boolean;
}

export type ReuseDecision = { kind: "ignore" } | { kind: "refuse"; message: string } | { kind: "board"; board: ReuseBoard };

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);

// What the request asks for: nothing unless it names the signed-in account; a refusal when the work lacks its
// prompt, parameters or references.
export function reuseDecision(
  text: string | null,
  accountId: string,
  pickModel: (work: ImageWork) => ReuseModel,
  newId: () => string,
  now: string,
): ReuseDecision {
  if (!text || !accountId) return { kind: "ignore" };
  let request: unknown;
  try {
    request = JSON.parse(text);
  } catch {
    return { kind: "ignore" };
  }
  if (!isRecord(request) || request.accountId !== accountId) return { kind: "ignore" };
  const work = request.work;
  if (!isRecord(work) || typeof work.prompt !== "string" || !isRecord(work.parameters) || !Array.isArray(work.references)) {
    return { kind: "refuse", message: REUSE_INCOMPLETE };
  }
  const typed = work as unknown as ImageWork;
  const model = pickModel(typed);
  const at = (x: number) => ({ x, y: 0 });
  const prompt: CanvasNode = { ...newNode({ id: newId(), kind: "prompt", board: "image", position: at(0), createdAt: now }), prompt: typed.prompt };
  const output = newNode({ id: newId(), kind: "result", board: "image", position: at(520), createdAt: now });
  output.imageParameters = {
    size: String(typed.parameters.size ?? "auto"),
    resolution: String(typed.parameters.resolution ?? "2k"),
    model: model.model,
    modelRecordId: model.modelRecordId,
  };
  const nodes = [prompt, output];
  const links: CanvasLink[] = [{ id: newId(), sourceId: prompt.id, targetId: output.id, side: "left", mode: "wire" }];
  if (typed.references.length > 0) {
    // A media node of the image board: its references reach the prompt it feeds.
    const media: CanvasNode = {
      ...newNode({ id: newId(), kind: "media", board: "video", position: at(-520), createdAt: now }),
      board: "image",
      references: typed.references.map((reference: MediaReference) => ({ ...reference, id: newId() })),
    };
    nodes.unshift(media);
    links.push({ id: newId(), sourceId: media.id, targetId: prompt.id, side: "left", mode: "wire" });
  }
  return { kind: "board", board: { name: `${String(typed.title ?? "")} 副本`, nodes, links, modelFound: model.found } };
}
