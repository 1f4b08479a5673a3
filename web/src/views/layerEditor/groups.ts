// Groups of layers: members sit next to each other in the stack, move together on the picture, can be shown or
// hidden at once, and travel through the stack as one block. A group is no layer of its own, so it costs nothing
// from the layer budget.

import type { Composition, EditorLayer } from "./composition";

// The ids a move of this layer takes along: its whole group, or the layer alone.
export function movingTogether(composition: Composition, layerId: string): string[] {
  const layer = composition.layers.find((candidate) => candidate.id === layerId);
  if (!layer) return [];
  if (!layer.groupId) return [layer.id];
  return composition.layers.filter((candidate) => candidate.groupId === layer.groupId).map((candidate) => candidate.id);
}

export function shiftLayers(composition: Composition, ids: readonly string[], dx: number, dy: number): Composition {
  if (ids.length === 0 || (dx === 0 && dy === 0)) return composition;
  const moved = new Set(ids);
  return { ...composition, layers: composition.layers.map((layer) => (moved.has(layer.id) ? { ...layer, x: layer.x + dx, y: layer.y + dy } : layer)) };
}

// Gathers the chosen layers, in their stacking order, where the topmost of them was; layers taken from another
// group leave it.
export function groupLayers(composition: Composition, ids: readonly string[], groupId: string): Composition {
  const chosen = new Set(ids);
  const members = composition.layers.filter((layer) => chosen.has(layer.id));
  if (members.length < 2) return composition;
  const topmost = composition.layers.indexOf(members[members.length - 1]);
  const below = composition.layers.slice(0, topmost + 1).filter((layer) => !chosen.has(layer.id));
  const above = composition.layers.slice(topmost + 1);
  const grouped = members.map((layer) => ({ ...layer, groupId }));
  return dissolveLoneGroups({ ...composition, layers: [...below, ...grouped, ...above] });
}

export function ungroupLayers(composition: Composition, groupId: string): Composition {
  if (!composition.layers.some((layer) => layer.groupId === groupId)) return composition;
  return { ...composition, layers: composition.layers.map((layer) => (layer.groupId === groupId ? withoutGroup(layer) : layer)) };
}

function withoutGroup(layer: EditorLayer): EditorLayer {
  const { groupId: _left, ...rest } = layer;
  return rest;
}

// A group left with one member (after a delete or a regroup) is no group any more.
export function dissolveLoneGroups(composition: Composition): Composition {
  const counts = new Map<string, number>();
  for (const layer of composition.layers) if (layer.groupId) counts.set(layer.groupId, (counts.get(layer.groupId) ?? 0) + 1);
  if (![...counts.values()].some((count) => count < 2)) return composition;
  return { ...composition, layers: composition.layers.map((layer) => (layer.groupId && counts.get(layer.groupId)! < 2 ? withoutGroup(layer) : layer)) };
}

// Shows every member when all are hidden, otherwise hides them all.
export function toggleGroupVisible(composition: Composition, groupId: string): Composition {
  const members = composition.layers.filter((layer) => layer.groupId === groupId);
  if (members.length === 0) return composition;
  const visible = !members.some((layer) => layer.visible);
  return { ...composition, layers: composition.layers.map((layer) => (layer.groupId === groupId ? { ...layer, visible } : layer)) };
}

// The stack as runs of neighbours: a group's members form one run, every loose layer its own.
function blocks(layers: readonly EditorLayer[]): EditorLayer[][] {
  const runs: EditorLayer[][] = [];
  for (const layer of layers) {
    const last = runs[runs.length - 1];
    if (last && layer.groupId && last[0].groupId === layer.groupId) last.push(layer);
    else runs.push([layer]);
  }
  return runs;
}

export type Reorder = { layerId: string } | { groupId: string };

// One step up or down the stack. A whole group steps past its neighbouring layer or group; a member steps
// inside its group only; a loose layer steps past a whole group, never into it.
export function reorder(composition: Composition, what: Reorder, direction: "up" | "down"): Composition {
  const step = direction === "up" ? 1 : -1;
  const layer = "layerId" in what ? composition.layers.find((candidate) => candidate.id === what.layerId) : undefined;
  if (layer?.groupId) {
    const at = composition.layers.indexOf(layer);
    const neighbour = composition.layers[at + step];
    if (!neighbour || neighbour.groupId !== layer.groupId) return composition;
    const layers = [...composition.layers];
    [layers[at], layers[at + step]] = [neighbour, layer];
    return { ...composition, layers };
  }
  const runs = blocks(composition.layers);
  const at = runs.findIndex((run) => ("groupId" in what ? run[0].groupId === what.groupId : run[0].id === what.layerId));
  if (at < 0 || !runs[at + step]) return composition;
  [runs[at], runs[at + step]] = [runs[at + step], runs[at]];
  return { ...composition, layers: runs.flat() };
}
