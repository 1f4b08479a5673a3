import { describe, expect, it } from "vitest";
import type { CanvasProject } from "../board/boardRecords";
import type { BoardActions } from "../BoardNodes";
import { boardAccess } from "./boardAccess";

const project = (id: string) => ({ id, name: id, nodes: [], links: [] }) as unknown as CanvasProject;

// The board's actions as far as the access uses them, recording where edits and answers went.
function boardShowing(first: CanvasProject) {
  let shown = first;
  const edits: string[] = [];
  const writes: string[] = [];
  const actions = {
    project: () => shown,
    update: (change: (project: CanvasProject) => CanvasProject) => edits.push(change(shown).id),
    write: (projectId: string) => writes.push(projectId),
    select: () => undefined,
  } as unknown as BoardActions;
  return { actions, edits, writes, show: (next: CanvasProject) => (shown = next) };
}

describe("board access", () => {
  it("writes a run's answers into the project it started on after another project is shown", () => {
    const board = boardShowing(project("lighthouse"));
    const access = boardAccess(board.actions);
    board.show(project("harbour"));
    access.result((current) => current);
    access.change((current) => current);
    expect(board.writes).toEqual(["lighthouse"]);
    // Edits belong to what the user sees now.
    expect(board.edits).toEqual(["harbour"]);
  });
});
