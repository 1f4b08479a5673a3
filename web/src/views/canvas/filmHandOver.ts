// The film the video editor finished "to the canvas": taken once, when the canvas has its stored projects, into
// the project the cut came from (else the open one) as a media node of the video board. The request stays in
// local storage until then, so a film finished just before the program closed arrives after the restart.

import { useEffect, useEffectEvent } from "react";
import type { MediaReference } from "../../bridge/workRecords";
import { readStoredJson, removeStored } from "../../state/webStorage";
import { CANVAS_OUTPUT_KEY } from "../videoEditor/exportFilm";
import { newNode, type CanvasProject } from "./board/boardRecords";

export interface FilmRequest {
  reference: MediaReference;
  canvasProjectId: string | null;
}

export function readFilmRequest(value: unknown): FilmRequest | null {
  if (!value || typeof value !== "object") return null;
  const { reference, canvasProjectId } = value as { reference?: Partial<MediaReference>; canvasProjectId?: unknown };
  if (!reference || typeof reference.id !== "string" || typeof reference.path !== "string" || !reference.path || reference.kind !== "video") return null;
  return { reference: reference as MediaReference, canvasProjectId: typeof canvasProjectId === "string" && canvasProjectId ? canvasProjectId : null };
}

// The project with a media node holding the film, right of everything on the video board; a project that holds
// the film already is left as it is, so the film never arrives twice.
export function withFilmNode(project: CanvasProject, reference: MediaReference, id: string, now: string): CanvasProject {
  if (project.nodes.some((node) => (node.references ?? []).some((entry) => entry.id === reference.id))) return project;
  const onBoard = project.nodes.filter((node) => (node.board ?? "video") === "video");
  const right = onBoard.reduce((edge, node) => Math.max(edge, node.position.x + node.width), 0);
  const top = onBoard.length > 0 ? Math.min(...onBoard.map((node) => node.position.y)) : 0;
  const node = { ...newNode({ id, kind: "media", board: "video", position: { x: onBoard.length > 0 ? right + 80 : 0, y: top }, createdAt: now }), references: [reference] };
  return { ...project, nodes: [...project.nodes, node] };
}

// Takes the stored request once `loaded` (loading replaces the board, which would lose the node).
export function useFilmForCanvas(loaded: boolean, take: (request: FilmRequest) => void): void {
  const taken = useEffectEvent(take);
  useEffect(() => {
    if (!loaded) return;
    const stored = readStoredJson(window.localStorage, CANVAS_OUTPUT_KEY);
    if (stored === null) return;
    removeStored(window.localStorage, CANVAS_OUTPUT_KEY);
    const request = readFilmRequest(stored);
    if (request) taken(request);
  }, [loaded]);
}
