import { describe, expect, it } from "vitest";
import { localProjects, nodeDetail, nodeKindLabel, projectSummary, shownNodes } from "./offlineProjects";

const [project] = localProjects([
  {
    id: "p1",
    name: "海边",
    nodes: [
      { id: "n1", kind: "prompt", title: "提示词", prompt: "一".repeat(1200) },
      { id: "n2", kind: "prompt", board: "image", title: "提示词", prompt: "abc" },
      { id: "n3", kind: "result", board: "image", title: "图像", imageParameters: { size: "auto" } },
      { id: "n4", kind: "result", title: "输出", parameters: { mode: "t2v", ratio: "16:9", seconds: 5, resolution: "720p" } },
      { id: "n5", kind: "parameters", title: "参数" },
      { id: "n6", kind: "somethingNew", title: "?" },
    ],
  },
  "not a project",
]);

describe("the offline view's reading of local projects", () => {
  it("sums up nodes by board and the prompts' characters, leaving out the parameters", () => {
    expect(shownNodes(project).map((node) => node.id)).toEqual(["n1", "n2", "n3", "n4", "n6"]);
    expect(projectSummary(project)).toBe("视频 3 · 图像 2 · 1,203 字");
    const videoOnly = localProjects([{ id: "p2", name: "x", nodes: [{ kind: "media" }] }])[0];
    expect(projectSummary(videoOnly)).toBe("1 个节点 · 0 字");
  });

  it("labels kinds by board and details image and video settings", () => {
    const byId = Object.fromEntries(project.nodes.map((node) => [node.id, node]));
    expect(nodeKindLabel(byId.n3)).toBe("图像");
    expect(nodeKindLabel(byId.n4)).toBe("视频输出");
    expect(nodeKindLabel(byId.n6)).toBe("节点");
    expect(nodeDetail(byId.n3, "gpt-image-2")).toBe("图像 · gpt-image-2 · 自动画幅 · 2K");
    expect(nodeDetail(byId.n4, "x")).toBe("t2v · 16:9 · 5 秒 · 720p");
    expect(nodeDetail(byId.n1, "x")).toBe("");
  });
});
