// Small layers and compositions for the editor's rule tests.

import type { MediaReference } from "../../bridge/workRecords";
import { mediaReference } from "../create/testing";
import { imageLayer, type Composition, type EditorLayer } from "./composition";

export const picture = (name: string): MediaReference => mediaReference(name, "image", { name, path: `/pictures/${name}`, size: 1 });

export const blankComposition: Composition = { width: 1000, height: 600, layers: [], strokes: [], guides: [] };

// A 100 × 100 layer with the given id, changed as asked.
export function testLayer(id: string, change: Partial<EditorLayer> = {}): EditorLayer {
  return { ...imageLayer(picture(`${id}.png`), 100, 100, blankComposition), id, name: id, ...change };
}

export function compositionOf(layers: EditorLayer[], change: Partial<Composition> = {}): Composition {
  return { ...blankComposition, layers, ...change };
}
