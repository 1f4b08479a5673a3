// The edits the layer, group and guide panels make, each one step of the composition's history. Grouping leaves
// the picked layers unpicked; adding a guide shows the guides.

import type { Composition, EditorLayer, Guide } from "./composition";
import { duplicateLayer, newId, removeLayer, updateLayer } from "./composition";
import { dissolveLoneGroups, groupLayers, reorder, shiftLayers, toggleGroupVisible, ungroupLayers } from "./groups";
import { addGuide, moveGuide, removeGuide, type BeyondCanvas } from "./guides";
import type { LayerViewAction } from "./layerView";

type Apply = (change: (current: Composition) => Composition) => void;

export function compositionActions(apply: Apply, dispatch: (action: LayerViewAction) => void) {
  return {
    layerActions: {
      update: (id: string, change: Partial<EditorLayer>) => apply((current) => updateLayer(current, id, change)),
      remove: (id: string) => apply((current) => dissolveLoneGroups(removeLayer(current, id))),
      duplicate: (id: string) => apply((current) => duplicateLayer(current, id)),
      move: (id: string, direction: "up" | "down") => apply((current) => reorder(current, { layerId: id }, direction)),
      shift: (ids: readonly string[], dx: number, dy: number) => apply((current) => shiftLayers(current, ids, dx, dy)),
    },
    groupActions: {
      group: (ids: readonly string[]) => {
        apply((current) => groupLayers(current, ids, newId("group")));
        dispatch({ kind: "set", field: "pickedIds", value: [] });
      },
      ungroup: (groupId: string) => apply((current) => ungroupLayers(current, groupId)),
      toggleVisible: (groupId: string) => apply((current) => toggleGroupVisible(current, groupId)),
      move: (groupId: string, direction: "up" | "down") => apply((current) => reorder(current, { groupId }, direction)),
    },
    guideActions: {
      add: (axis: Guide["axis"]) => {
        apply((current) => addGuide(current, axis));
        dispatch({ kind: "set", field: "guidesShown", value: true });
      },
      move: (index: number, position: number, beyond: BeyondCanvas) => apply((current) => moveGuide(current, index, position, beyond)),
      remove: (index: number) => apply((current) => removeGuide(current, index)),
    },
  };
}
