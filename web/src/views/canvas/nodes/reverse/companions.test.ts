import { describe, expect, it } from "vitest";
import { image, link, node, project } from "../../board/testBoard";
import { companionRole, ensureCompanions, withKeyFrame, withVideoReplaced, KEY_FRAMES_TITLE, SCRIPT_TITLE, TRANSCRIPT_TITLE, VISUAL_PROMPTS_TITLE } from "./companions";
import { reverseStateOf } from "./reverseRecords";

const reverse = () => node("r", "reverse", "video", { title: "视频反推", position: { x: 100, y: 50 }, width: 470, reverse: { frames: [], status: "idle" } });

describe("companion nodes", () => {
  it("are placed beside the reverse node and wired as the steps flow", () => {
    const { project: board, ids } = ensureCompanions(project([reverse()]), "r", "c", "now");
    const at = (id: string) => board.nodes.find((entry) => entry.id === id)!;
    expect(at(ids.referenceNodeId)).toMatchObject({ kind: "media", title: KEY_FRAMES_TITLE, collapsed: true, position: { x: 650, y: 50 } });
    expect(at(ids.visualPromptNodeId)).toMatchObject({ kind: "prompt", title: VISUAL_PROMPTS_TITLE, position: { x: 1130, y: 50 } });
    expect(at(ids.transcriptPromptNodeId)).toMatchObject({ kind: "prompt", title: TRANSCRIPT_TITLE, position: { x: 1130, y: 793 } });
    expect(at(ids.rewritePromptNodeId)).toMatchObject({ kind: "prompt", title: SCRIPT_TITLE, position: { x: 1630, y: 421.5 } });
    expect(board.links.map((entry) => [entry.sourceId, entry.targetId, entry.side, entry.mode])).toEqual([
      ["r", ids.referenceNodeId, "left", "wire"],
      [ids.referenceNodeId, ids.visualPromptNodeId, "top", "wire"],
      ["r", ids.transcriptPromptNodeId, "left", "wire"],
      [ids.visualPromptNodeId, ids.rewritePromptNodeId, "left", "wire"],
      [ids.transcriptPromptNodeId, ids.rewritePromptNodeId, "left", "wire"],
    ]);
    const state = reverseStateOf(board.nodes[0]);
    expect(state).toMatchObject({ ...ids, visualAnalysisNodeId: ids.visualPromptNodeId, promptNodeId: ids.rewritePromptNodeId });
    expect(companionRole(board, ids.transcriptPromptNodeId)).toEqual({ reverseId: "r", part: "transcript" });
  });

  it("are made once, and again only where one was deleted", () => {
    const first = ensureCompanions(project([reverse()]), "r", "a", "now");
    const again = ensureCompanions(first.project, "r", "b", "now");
    expect(again.project.nodes).toHaveLength(5);
    expect(again.project.links).toHaveLength(5);
    expect(again.ids).toEqual(first.ids);

    const withoutTranscript = {
      ...first.project,
      nodes: first.project.nodes.filter((entry) => entry.id !== first.ids.transcriptPromptNodeId),
      links: first.project.links.filter((entry) => entry.targetId !== first.ids.transcriptPromptNodeId && entry.sourceId !== first.ids.transcriptPromptNodeId),
    };
    const mended = ensureCompanions(withoutTranscript, "r", "b", "now");
    expect(mended.ids).toEqual({ ...first.ids, transcriptPromptNodeId: "b-1" });
    expect(mended.project.nodes).toHaveLength(5);
    expect(mended.project.links).toHaveLength(5);
  });

  it("keep a wire the user already drew", () => {
    const board = project([reverse(), node("m", "media")], [link("r", "m")]);
    const withIds = { ...board, nodes: board.nodes.map((entry) => (entry.id === "r" ? { ...entry, reverse: { frames: [], status: "idle", referenceNodeId: "m" } } : entry)) };
    const { project: result } = ensureCompanions(withIds, "r", "c", "now");
    expect(result.links.filter((entry) => entry.sourceId === "r" && entry.targetId === "m")).toHaveLength(1);
  });
});

describe("a new video on the reverse node", () => {
  it("starts the node over and empties its companions, keeping them and their wires", () => {
    const { project: made, ids } = ensureCompanions(project([reverse()]), "r", "c", "now");
    const frame = { id: "f1", path: "/out/f1.jpg", name: "f1.jpg", timestamp: 0, source: "automatic" as const, size: 10 };
    let done = withKeyFrame(made, "r", ids.referenceNodeId, image("f1", { path: "/out/f1.jpg", name: "f1.jpg" }), frame);
    done = {
      ...done,
      nodes: done.nodes.map((entry) =>
        entry.id === ids.transcriptPromptNodeId ? { ...entry, prompt: "旧台词" } : entry.id === "r" ? { ...entry, reverse: { ...entry.reverse, status: "completed", transcript: "旧台词" } } : entry,
      ),
    };
    const video = image("v2", { path: "/films/渡口.mp4", name: "渡口.mp4", kind: "video" });
    const replaced = withVideoReplaced(done, "r", video);
    const at = (id: string) => replaced.nodes.find((entry) => entry.id === id)!;
    expect(at("r").references).toEqual([{ ...video, role: "reference" }]);
    expect(reverseStateOf(at("r"))).toMatchObject({ frames: [], steps: {}, status: "idle", transcript: "", referenceNodeId: ids.referenceNodeId });
    expect(at(ids.referenceNodeId).references).toEqual([]);
    expect(at(ids.transcriptPromptNodeId).prompt).toBe("");
    expect(replaced.links).toEqual(done.links);
  });

  it("leaves a node without companions with only its own record changed", () => {
    const board = project([reverse(), node("other", "prompt", "video", { prompt: "别的节点" })]);
    const removed = withVideoReplaced(board, "r", null);
    expect(removed.nodes[0]!.references).toEqual([]);
    expect(removed.nodes[1]).toEqual(board.nodes[1]);
  });
});
