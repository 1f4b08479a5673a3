// What the offline view reads of the local canvas projects: a summary per project and one card per node.

import { isRecord, listOf, textOf } from "../../lib/text";

export interface ProjectNode {
  id: string;
  kind: string;
  board: string; // "image" or "video"
  title: string;
  prompt: string;
  imageEditInstruction: string;
  imageParameters: Record<string, unknown> | null;
  parameters: Record<string, unknown> | null;
}

export interface LocalProject {
  id: string;
  name: string;
  nodes: ProjectNode[];
}

function nodeOf(value: unknown): ProjectNode | null {
  if (!isRecord(value)) return null;
  return {
    id: textOf(value.id),
    kind: textOf(value.kind),
    board: value.board === "image" ? "image" : "video",
    title: textOf(value.title),
    prompt: textOf(value.prompt),
    imageEditInstruction: textOf(value.imageEditInstruction),
    imageParameters: isRecord(value.imageParameters) ? value.imageParameters : null,
    parameters: isRecord(value.parameters) ? value.parameters : null,
  };
}

export function localProjects(values: unknown): LocalProject[] {
  return listOf(values)
    .filter(isRecord)
    .map((project) => ({
      id: textOf(project.id),
      name: textOf(project.name),
      nodes: listOf(project.nodes).map(nodeOf).filter((node): node is ProjectNode => node !== null),
    }));
}

// The nodes the view shows: every one but the generation parameters.
export function shownNodes(project: LocalProject): ProjectNode[] {
  return project.nodes.filter((node) => node.kind !== "parameters");
}

export function projectSummary(project: LocalProject): string {
  const nodes = shownNodes(project);
  const image = nodes.filter((node) => node.board === "image").length;
  const video = nodes.length - image;
  const characters = nodes.filter((node) => node.kind === "prompt").reduce((sum, node) => sum + node.prompt.length, 0);
  const counts = image > 0 ? `视频 ${video} · 图像 ${image}` : `${video} 个节点`;
  return `${counts} · ${characters.toLocaleString("zh-CN")} 字`;
}

const KIND_LABELS: Record<string, string> = {
  prompt: "提示词",
  media: "图像",
  imageEdit: "提示词",
  storyboard: "分镜脚本",
  reverse: "视频反推",
  visualAnalysis: "画面反推",
  parameters: "生成参数",
};

export function nodeKindLabel(node: ProjectNode): string {
  if (node.kind === "result") return node.board === "image" ? "图像" : "视频输出";
  return KIND_LABELS[node.kind] ?? "节点";
}

// The node's detail line: image settings for an image output, video settings for a node that has them.
export function nodeDetail(node: ProjectNode, settingsImageModel: string): string {
  if (node.kind === "result" && node.board === "image") {
    const parameters = node.imageParameters ?? {};
    const model = textOf(parameters.model) || settingsImageModel;
    const size = textOf(parameters.size);
    const resolution = textOf(parameters.resolution);
    return `图像 · ${model} · ${!size || size === "auto" ? "自动画幅" : size} · ${(resolution || "2K").toUpperCase()}`;
  }
  if (node.parameters) {
    const { mode, ratio, seconds, resolution } = node.parameters;
    return `${textOf(mode)} · ${textOf(ratio)} · ${String(seconds ?? "")} 秒 · ${textOf(resolution)}`;
  }
  return "";
}
