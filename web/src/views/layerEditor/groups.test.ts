import { describe, expect, it } from "vitest";
import { commit, duplicateLayer, MAX_LAYERS, startHistory, undo, type Composition } from "./composition";
import { dissolveLoneGroups, groupLayers, movingTogether, reorder, shiftLayers, toggleGroupVisible, ungroupLayers, type Reorder } from "./groups";
import { compositionOf, testLayer } from "./testLayers";

// Bottom first; `a2` names layer a in group 2.
function stack(...names: string[]): Composition {
  return compositionOf(names.map((name) => testLayer(name[0], name.length > 1 ? { groupId: `g${name.slice(1)}` } : {})));
}
const order = (composition: Composition) => composition.layers.map((layer) => layer.id + (layer.groupId ? layer.groupId.slice(1) : ""));

describe("grouping", () => {
  it.each([
    // stack, chosen, result
    [["a", "b", "c", "d"], ["b", "c"], ["a", "b9", "c9", "d"]],
    // Members are gathered where the topmost of them was, keeping their order.
    [["a", "b", "c", "d"], ["a", "c"], ["b", "a9", "c9", "d"]],
    [["a", "b", "c", "d"], ["d", "a"], ["b", "c", "a9", "d9"]],
    // Taken from another group: the old group left with one member is no group any more.
    [["a1", "b1", "c", "d"], ["b", "d"], ["a", "c", "b9", "d9"]],
    [["a1", "b1", "c1", "d"], ["c", "d"], ["a1", "b1", "c9", "d9"]],
    // One layer, or ids that are not there, make no group.
    [["a", "b"], ["a"], ["a", "b"]],
    [["a", "b"], ["a", "x"], ["a", "b"]],
  ])("%j grouping %j gives %j", (names, chosen, expected) => {
    expect(order(groupLayers(stack(...names), chosen, "g9"))).toEqual(expected);
  });

  it("ungroups only the named group", () => {
    expect(order(ungroupLayers(stack("a1", "b1", "c2", "d2"), "g1"))).toEqual(["a", "b", "c2", "d2"]);
    expect(order(dissolveLoneGroups(stack("a1", "b2", "c2")))).toEqual(["a", "b2", "c2"]);
  });

  it("spends nothing from the layer budget and is one undo step", () => {
    const full = compositionOf(Array.from({ length: MAX_LAYERS }, (_, i) => testLayer(`l${i}`)));
    const grouped = groupLayers(full, ["l3", "l7"], "g1");
    expect(grouped.layers).toHaveLength(MAX_LAYERS);
    expect(duplicateLayer(grouped, "l3")).toBe(grouped);
    const history = commit(startHistory(full), grouped);
    expect(undo(history).present).toBe(full);
  });
});

describe("a group moves, shows and stacks as one", () => {
  it("moves every member with any of them", () => {
    const composition = stack("a1", "b", "c1");
    expect(movingTogether(composition, "c")).toEqual(["a", "c"]);
    expect(movingTogether(composition, "b")).toEqual(["b"]);
    expect(movingTogether(composition, "x")).toEqual([]);
    const moved = shiftLayers(composition, movingTogether(composition, "a"), 30, -20);
    expect(moved.layers.map((layer) => [layer.x, layer.y])).toEqual([[530, 280], [500, 300], [530, 280]]);
  });

  it.each([
    [[true, true], [false, false]],
    [[true, false], [false, false]],
    [[false, false], [true, true]],
  ])("from visible %j the group's eye makes %j", (before, after) => {
    const composition = compositionOf([testLayer("a", { groupId: "g1", visible: before[0] }), testLayer("b", { groupId: "g1", visible: before[1] }), testLayer("c", { visible: false })]);
    expect(toggleGroupVisible(composition, "g1").layers.map((layer) => layer.visible)).toEqual([...after, false]);
  });

  it.each<[string[], Reorder, "up" | "down", string[]]>([
    [["a", "b1", "c1", "d"], { groupId: "g1" }, "up", ["a", "d", "b1", "c1"]],
    [["a", "b1", "c1", "d"], { groupId: "g1" }, "down", ["b1", "c1", "a", "d"]],
    [["a1", "b1", "c"], { groupId: "g1" }, "down", ["a1", "b1", "c"]],
    // A group steps past a whole neighbouring group.
    [["a1", "b1", "c2", "d2"], { groupId: "g1" }, "up", ["c2", "d2", "a1", "b1"]],
    // A loose layer steps past a whole group, never into it.
    [["a", "b1", "c1", "d"], { layerId: "a" }, "up", ["b1", "c1", "a", "d"]],
    [["a", "b1", "c1", "d"], { layerId: "d" }, "down", ["a", "d", "b1", "c1"]],
    [["a", "b", "c"], { layerId: "a" }, "up", ["b", "a", "c"]],
    // A member steps inside its group only.
    [["a", "b1", "c1", "d"], { layerId: "b" }, "up", ["a", "c1", "b1", "d"]],
    [["a", "b1", "c1", "d"], { layerId: "c" }, "up", ["a", "b1", "c1", "d"]],
    [["a", "b1", "c1", "d"], { layerId: "b" }, "down", ["a", "b1", "c1", "d"]],
    [["a", "b"], { layerId: "x" }, "up", ["a", "b"]],
  ])("%j moving %j %s gives %j", (names, what, direction, expected) => {
    expect(order(reorder(stack(...names), what, direction))).toEqual(expected);
  });
});
