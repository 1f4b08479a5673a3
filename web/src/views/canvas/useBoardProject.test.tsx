// The board's project over the app's canvas store, the real project list and the program's project commands on a
// fake bridge: the stored active project opens, changes reach the backend when the board is left, a fresh start
// (empty page storage) shows them again, and answers written to the store are never taken back by undo.
import { act, createRef, useImperativeHandle, useState, type Ref } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { commandCalls } from "../../state/testing/harness";
import { CanvasStore } from "../../state/canvas/canvasStore";
import { useCanvasStore } from "../../state/canvas/canvasStoreContext";
import { ACTIVE_PROJECT_KEY, programProjectBridge, type CanvasProjectList } from "../../state/canvas/projectList";
import { memoryStorage } from "../../state/testing/memoryStorage";
import { renderPage, type RenderedPage } from "../settings/testing/renderPage";
import { node, project } from "./board/testBoard";
import type { CanvasProject } from "./board/boardRecords";
import { useBoardProject, useCanvasStart, type BoardProject } from "./useBoardProject";

let page: RenderedPage | undefined;
afterEach(() => {
  page?.unmount();
  page = undefined;
});

interface Shown {
  board: BoardProject;
  list: CanvasProjectList;
  store: CanvasStore;
  leave(): void;
  comeBack(): void;
}

interface PageControl {
  leave(): void;
  comeBack(): void;
}

// Leaving the canvas for another page closes the board while the program keeps running.
function Page({ control, board }: { control: Ref<PageControl>; board: Ref<BoardProject> }) {
  const [open, setOpen] = useState(true);
  useImperativeHandle(control, () => ({ leave: () => setOpen(false), comeBack: () => setOpen(true) }), []);
  return open ? <Board board={board} /> : null;
}

function Board({ board }: { board: Ref<BoardProject> }) {
  const store = useCanvasStore();
  useCanvasStart(store);
  const shown = useBoardProject(store);
  useImperativeHandle(board, () => shown, [shown]);
  return <p data-project={shown.project.id}>{shown.project.nodes.map((n) => n.id).join(",")}</p>;
}

// The backend of the project commands: what was saved last is what loads next.
function projectBackend(projects: CanvasProject[]) {
  const stored = new Map(projects.map((p) => [p.id, p]));
  return {
    stored,
    commands: {
      load_canvas_projects: () => [...stored.values()],
      save_canvas_project: (args: Record<string, unknown>) => {
        const saved = args.project as CanvasProject;
        stored.set(saved.id, saved);
        return saved;
      },
      delete_canvas_project: (args: Record<string, unknown>) => {
        stored.delete(String(args.id));
        return null;
      },
    },
  };
}

async function mount(commands: ReturnType<typeof projectBackend>["commands"], storage: Storage) {
  const canvas = new CanvasStore({ bridge: programProjectBridge, storage, notify: () => undefined });
  const control = createRef<PageControl>();
  const board = createRef<BoardProject>();
  const shown: Shown = {
    get board() {
      return board.current!;
    },
    list: canvas.list,
    store: canvas,
    leave: () => control.current!.leave(),
    comeBack: () => control.current!.comeBack(),
  };
  page = await renderPage(<Page control={control} board={board} />, { commands, canvas });
  await page.flush();
  return { shown, text: () => page!.container.textContent, id: () => page!.container.querySelector("p")!.dataset.project };
}

// The board opened on the remembered project "p1" of these stored projects.
async function mountOpenOn(projects: CanvasProject[]) {
  const storage = memoryStorage();
  storage.setItem(ACTIVE_PROJECT_KEY, "p1");
  const backend = projectBackend(projects);
  return { ...(await mount(backend.commands, storage)), backend };
}

describe("useBoardProject over the project list", () => {
  it("opens the remembered project, saves the board's changes on leaving, and shows them after a restart", async () => {
    const backend = projectBackend([
      project([node("a", "prompt")], [], { id: "p1", updatedAt: "2026-05-02T00:00:00.000Z" }),
      project([node("b", "prompt")], [], { id: "p2", updatedAt: "2026-05-01T00:00:00.000Z" }),
    ]);
    const storage = memoryStorage();
    storage.setItem(ACTIVE_PROJECT_KEY, "p2");
    const first = await mount(backend.commands, storage);
    expect(first.id()).toBe("p2");
    expect(first.text()).toBe("b");

    await act(async () => first.shown.board.change((p) => ({ ...p, nodes: [...p.nodes, node("c", "media")] })));
    expect(first.text()).toBe("b,c");
    await act(async () => first.shown.leave());
    await page!.flush();
    expect(backend.stored.get("p2")!.nodes.map((n) => n.id)).toEqual(["b", "c"]);

    page!.unmount();
    page = undefined;
    const restarted = memoryStorage();
    restarted.setItem(ACTIVE_PROJECT_KEY, "p2");
    const second = await mount(backend.commands, restarted);
    expect(second.text()).toBe("b,c");
    expect(commandCalls(page!.harness, "load_canvas_projects")).toHaveLength(1);
  });

  it("starts a project when nothing is stored and follows another project opened in the list, without its undo copies", async () => {
    const backend = projectBackend([]);
    const { shown, text, id } = await mount(backend.commands, memoryStorage());
    expect(shown.list.state().projects).toHaveLength(1);
    expect(id()).toBe(shown.list.state().activeId);

    await act(async () => shown.board.change((p) => ({ ...p, nodes: [node("x", "prompt")] })));
    expect(shown.list.state().projects[0].nodes).toHaveLength(1);
    let otherId = "";
    await act(async () => {
      otherId = shown.list.create().id;
      shown.list.open(otherId);
    });
    expect(id()).toBe(otherId);
    expect(text()).toBe("");
    let undone = true;
    await act(async () => {
      undone = shown.board.undo();
    });
    expect(undone).toBe(false);
  });

  it("keeps a rename made in the list when the board changes afterwards", async () => {
    const { shown } = await mountOpenOn([project([node("a", "prompt")], [], { id: "p1", name: "旧名" })]);
    await act(async () => {
      shown.list.rename("p1", "海报草稿");
    });
    expect(shown.board.project.name).toBe("海报草稿");
    await act(async () => shown.board.change((p) => ({ ...p, nodes: [...p.nodes, node("b", "media")] })));
    const listed = shown.list.state().projects.find((p) => p.id === "p1")!;
    expect(listed.name).toBe("海报草稿");
    expect(listed.nodes.map((n) => n.id)).toEqual(["a", "b"]);
  });

  // A save that answers while a board change is still waiting to be drawn must not take the change away.
  it("keeps a board change made in the same moment as the list replaces the open project", async () => {
    const { shown, text } = await mountOpenOn([project([node("a", "prompt")], [], { id: "p1" })]);
    await act(async () => {
      shown.board.change((p) => ({ ...p, nodes: [...p.nodes, node("b", "media")] }));
      shown.list.rename("p1", "另一个名字");
    });
    expect(text()).toBe("a,b");
    const listed = shown.list.state().projects.find((p) => p.id === "p1")!;
    expect(listed.nodes.map((n) => n.id)).toEqual(["a", "b"]);
  });

  // A run's answer comes back through the page's canvas projects, whichever page is shown by then.
  it("shows a result written while another page was shown once the board is back, and saves it", async () => {
    const { shown, text, backend } = await mountOpenOn([project([node("out", "result")], [], { id: "p1" })]);
    await act(async () => shown.leave());
    shown.store.edit("p1", (p) => ({ ...p, nodes: p.nodes.map((n) => ({ ...n, taskId: "t1" })) }), "program");
    await act(async () => shown.comeBack());
    await page!.flush();
    expect(text()).toBe("out");
    expect(shown.board.project.nodes[0]!.taskId).toBe("t1");
    await shown.list.saveDirty();
    expect(backend.stored.get("p1")!.nodes[0]!.taskId).toBe("t1");
  });

  // An answer that adds nodes (frames docked beside a storyboard) must land once on the shown board, not once
  // from the list's copy and again from the board's own.
  it("adds a result's new node once to the board that shows its project", async () => {
    const { shown, text } = await mountOpenOn([project([node("story", "storyboard")], [], { id: "p1" })]);
    await act(async () => shown.store.edit("p1", (p) => ({ ...p, nodes: [...p.nodes, node("frames", "media")] }), "program"));
    await page!.flush();
    expect(text()).toBe("story,frames");
    const listed = shown.list.state().projects.find((p) => p.id === "p1")!;
    expect(listed.nodes.map((n) => n.id)).toEqual(["story", "frames"]);
  });

  // A special node's run started on one project answers there, after another project was opened and after
  // the canvas was left, and reads that project as it stands meanwhile.
  it("keeps a run's target on the project it started on", async () => {
    const { shown, text } = await mountOpenOn([project([node("story", "storyboard")], [], { id: "p1" })]);
    const target = shown.store.runTarget(shown.board.project.id);
    await act(async () => shown.board.change((p) => ({ ...p, nodes: [...p.nodes, node("drawn", "prompt")] })));
    expect(target.project().nodes.map((n) => n.id)).toEqual(["story", "drawn"]);

    await act(async () => shown.list.open(shown.list.create().id));
    await act(async () => target.write((p) => ({ ...p, nodes: [...p.nodes, node("frames", "media")] })));
    expect(text()).toBe("");
    await act(async () => shown.leave());
    await act(async () => target.write((p) => ({ ...p, name: "分镜完成" })));
    expect(target.project().nodes.map((n) => n.id)).toEqual(["story", "drawn", "frames"]);

    await act(async () => {
      shown.list.open("p1");
      shown.comeBack();
    });
    await page!.flush();
    expect(text()).toBe("story,drawn,frames");
    expect(shown.board.project.name).toBe("分镜完成");
  });

  // A pan hands the project to the list only once the view rests; a result written meanwhile must survive
  // the board writing its copy back.
  it("keeps a result written while the board holds a view change it has not handed on yet", async () => {
    const { shown } = await mountOpenOn([project([node("out", "result")], [], { id: "p1" })]);
    vi.useFakeTimers();
    try {
      await act(async () => shown.board.setViewport({ x: 40, y: 20, zoom: 1.2 }));
      await act(async () => shown.store.edit("p1", (p) => ({ ...p, nodes: p.nodes.map((n) => ({ ...n, taskId: "t1" })) }), "program"));
      await act(async () => vi.advanceTimersByTime(1000));
    } finally {
      vi.useRealTimers();
    }
    const listed = shown.list.state().projects.find((p) => p.id === "p1")!;
    expect(listed.viewport).toEqual({ x: 40, y: 20, zoom: 1.2 });
    expect((listed.nodes[0] as { taskId?: string }).taskId).toBe("t1");
  });

  // A run's answer is written to the store, not through the board: it stays beside the user's edits around it,
  // and undo of the user's last step takes back that step alone, also on the disk copy.
  it("keeps an answer that arrived between the user's edits, and undo takes back only the user's step", async () => {
    const { shown, backend } = await mountOpenOn([project([node("out", "result"), node("note", "prompt")], [], { id: "p1" })]);
    const answer = (p: CanvasProject) => ({ ...p, nodes: p.nodes.map((n) => (n.id === "out" ? { ...n, taskId: "t1" } : n)) });
    const ids = () => shown.board.project.nodes.map((n) => n.id + (n.taskId ? ":" + n.taskId : "")).join(",");
    await act(async () => {
      shown.board.change((p) => ({ ...p, nodes: [...p.nodes, node("mine", "prompt")] }));
      shown.store.runTarget(shown.board.project.id).write(answer);
      shown.board.change((p) => ({ ...p, nodes: p.nodes.map((n) => (n.id === "out" ? { ...n, title: "改名" } : n)) }));
    });
    expect(ids()).toBe("out:t1,note,mine");

    await act(async () => void shown.board.undo());
    expect(ids()).toBe("out:t1,note,mine");
    expect(shown.board.project.nodes[0]!.title).toBe("out");
    await act(async () => void shown.board.undo());
    expect(ids()).toBe("out:t1,note");
    await act(async () => shown.board.change((p) => ({ ...p, nodes: p.nodes.filter((n) => n.id !== "note") })));
    await act(async () => shown.store.edit("p1", (p) => ({ ...p, nodes: [...p.nodes, node("frames", "media")] }), "program"));
    await act(async () => void shown.board.undo());
    expect(ids()).toBe("out:t1,note,frames");
    await act(async () => shown.list.saveDirty());
    expect(backend.stored.get("p1")!.nodes.map((n) => n.id + (n.taskId ? ":" + n.taskId : ""))).toEqual(["out:t1", "note", "frames"]);
    expect(shown.board.undo()).toBe(false);
  });

  // The page reads any zoom that scales; the board holds it to its own bounds when it shows the project, and
  // that is no step the user could undo.
  it.each([
    [9, 1.7],
    [0.05, 0.28],
    [1.2, 1.2],
  ])("opens a stored zoom of %s at %s", async (stored, shownZoom) => {
    const { shown } = await mountOpenOn([project([node("a", "prompt")], [], { id: "p1", viewport: { x: 3, y: 4, zoom: stored } })]);
    expect(shown.board.project.viewport).toEqual({ x: 3, y: 4, zoom: shownZoom });
    expect(shown.board.undo()).toBe(false);
  });
});
