// Undo steps recorded as what the user changed, taken back on the project as it stands later.
import { describe, expect, it } from "vitest";
import { recordStep, stepBetween, undoStep, UNDO_LIMIT } from "./projectHistory";

type Node = { id: string; title: string; output?: string };
const base = {
  id: "p",
  name: "海报",
  updatedAt: "t0",
  viewport: { x: 0, y: 0, zoom: 1 },
  nodes: [{ id: "a", title: "A" }, { id: "b", title: "B" }] as Node[],
  history: [] as { id: string }[],
};
type Project = typeof base;

const withNodes = (project: Project, nodes: Node[]): Project => ({ ...project, nodes });
const answerOnB = (project: Project): Project => withNodes(project, project.nodes.map((n) => (n.id === "b" ? { ...n, output: "img" } : n)));
const answerEntry = (project: Project): Project => ({ ...project, history: [{ id: "h1" }, ...project.history] });

describe("undo steps", () => {
  it("records nothing for a new time, a moved view or a record rebuilt as it was", () => {
    const moved = { ...base, updatedAt: "t1", viewport: { x: 5, y: 5, zoom: 2 }, nodes: base.nodes.map((n) => ({ ...n })) };
    expect(stepBetween(base, moved)).toEqual([]);
    expect(recordStep([], base, moved)).toEqual([]);
    expect(undoStep([], base)).toBeNull();
  });

  // Each user step, then an answer arriving after it; undo takes back the step and keeps the answer.
  it.each<[string, (p: Project) => Project, (p: Project) => Project, (p: Project) => string]>([
    ["added node", (p) => withNodes(p, [...p.nodes, { id: "c", title: "C" }]), answerOnB, (p) => p.nodes.map((n) => n.id + (n.output ?? "")).join()],
    ["removed node comes back in its place", (p) => withNodes(p, p.nodes.filter((n) => n.id !== "a")), answerOnB, (p) => p.nodes.map((n) => n.id + (n.output ?? "")).join()],
    ["renamed node keeps the answer on the same node", (p) => withNodes(p, p.nodes.map((n) => (n.id === "b" ? { ...n, title: "新" } : n))), answerOnB, (p) => p.nodes.map((n) => n.title + (n.output ?? "")).join()],
    ["renamed project", (p) => ({ ...p, name: "新名" }), answerEntry, (p) => p.name + p.history.length],
  ])("%s", (_, userStep, answer, show) => {
    const stepped = userStep(base);
    const stack = recordStep([], base, stepped);
    const answered = answer(stepped);
    const undone = undoStep(stack, answered)!;
    expect(show(undone.project)).toBe(show(answer(base)));
    expect(undone.stack).toEqual([]);
    expect(undone.project.viewport).toBe(answered.viewport);
  });

  it("takes back a record the step added and then changed as a whole, and keeps the last hundred steps", () => {
    const added = withNodes(base, [...base.nodes, { id: "c", title: "C" }]);
    const changed = withNodes(added, added.nodes.map((n) => (n.id === "c" ? { ...n, title: "C2" } : n)));
    expect(undoStep(recordStep([], base, changed), changed)!.project.nodes.map((n) => n.id)).toEqual(["a", "b"]);
    let stack = recordStep([], base, added);
    for (let i = 0; i < UNDO_LIMIT + 5; i += 1) stack = recordStep(stack, base, { ...base, name: "n" + i });
    expect(stack).toHaveLength(UNDO_LIMIT);
  });
});
