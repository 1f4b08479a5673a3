// What a reverse node keeps under `reverse` in the saved project, the steps of its run and the line it shows.

import type { CanvasNode, CanvasProject, PromptItem } from "../../board/boardRecords";

export type StepName = "frames" | "transcript" | "visual" | "rewrite";
export type StepState = "pending" | "running" | "completed" | "failed";
export type ReverseStatus = "idle" | "capturing" | "analyzing" | "rewriting" | "completed" | "failed";

export const STEP_ORDER: readonly StepName[] = ["frames", "transcript", "visual", "rewrite"];
export const STEP_LABELS: Record<StepName, string> = { frames: "视频取帧", transcript: "台词识别", visual: "画面分析", rewrite: "统一重写" };

export interface ReverseFrame {
  id: string;
  path: string;
  name: string;
  timestamp: number;
  source: "automatic" | "manual";
  size: number;
}

export interface ReverseState {
  frames: ReverseFrame[];
  status: ReverseStatus;
  error?: string;
  steps?: Partial<Record<StepName, StepState>>;
  duration?: number;
  transcript?: string;
  analysis?: string;
  script?: string;
  speechModelRecordId?: string;
  visualModelRecordId?: string;
  rewriteModelRecordId?: string;
  referenceNodeId?: string;
  visualAnalysisNodeId?: string;
  visualPromptNodeId?: string;
  transcriptPromptNodeId?: string;
  rewritePromptNodeId?: string;
  promptNodeId?: string;
}

// A prompt item as analysis writes it: the picture it came from and its time point travel with it.
export interface AnalysisPromptItem extends PromptItem {
  timestamp?: number;
  sourceReferenceId?: string;
}

export interface VisualAnalysis {
  total: number;
  completed: number;
  status: "waiting" | "idle" | "analyzing" | "completed" | "failed";
  error?: string;
  promptNodeId?: string;
}

export function reverseStateOf(node: CanvasNode | undefined): ReverseState {
  const stored = (node?.reverse ?? {}) as Partial<ReverseState>;
  return { ...stored, frames: Array.isArray(stored.frames) ? stored.frames : [], status: stored.status ?? "idle" };
}

export function stepsOf(state: ReverseState): Record<StepName, StepState> {
  return {
    frames: state.steps?.frames ?? "pending",
    transcript: state.steps?.transcript ?? "pending",
    visual: state.steps?.visual ?? "pending",
    rewrite: state.steps?.rewrite ?? "pending",
  };
}

export const nodeIn = (project: CanvasProject, id: string | undefined) => (id ? project.nodes.find((node) => node.id === id) : undefined);

export function patchNode(project: CanvasProject, id: string, change: (node: CanvasNode) => Partial<CanvasNode>): CanvasProject {
  return { ...project, nodes: project.nodes.map((node) => (node.id === id ? { ...node, ...change(node) } : node)) };
}

export function patchReverse(project: CanvasProject, id: string, change: (state: ReverseState) => Partial<ReverseState>): CanvasProject {
  return patchNode(project, id, (node) => {
    const state = reverseStateOf(node);
    return { reverse: { ...state, ...change(state) } as unknown as Record<string, unknown> };
  });
}

// The steps a step feeds: running it again sends them back to "pending".
const LATER_STEPS: Record<StepName, StepName[]> = {
  frames: ["visual", "rewrite"],
  transcript: ["rewrite"],
  visual: ["rewrite"],
  rewrite: [],
};

export function withStep(state: ReverseState, step: StepName, value: StepState): Partial<ReverseState> {
  const steps = { ...stepsOf(state), [step]: value };
  if (value === "running") for (const later of LATER_STEPS[step]) steps[later] = "pending";
  return { steps };
}

// A stopped run leaves nothing "running" behind.
export function stoppedState(state: ReverseState): Partial<ReverseState> {
  const steps = stepsOf(state);
  for (const step of STEP_ORDER) if (steps[step] === "running") steps[step] = "pending";
  return { steps, status: "idle" };
}

export type SingleStep = "frames" | "transcript" | "rewrite";

export function reverseStatusLine(state: ReverseState, single: SingleStep | null): string {
  if (single === "frames") return "正在单独提取关键帧…";
  if (single === "transcript") return "正在单独识别台词…";
  if (single === "rewrite") return "正在单独统一重写…";
  const count = state.frames.length;
  switch (state.status) {
    case "capturing":
      return "正在并行取帧与识别台词…";
    case "analyzing":
      return "正在并行反推所有画面…";
    case "rewriting":
      return "正在统一重写脚本…";
    case "completed":
      return `Agent 完成 · ${count} 张关键帧`;
    default:
      return `${count} 张关键帧`;
  }
}

export const timeText = (seconds: number) => seconds.toFixed(2);

export const keyFrameItemTitle = (index: number, timestamp: number) => `画面 ${index + 1} · ${timeText(timestamp)}s`;
export const imageItemTitle = (index: number) => `图像 ${index + 1}`;

// The name a captured frame is saved under: the node's title and the time to one decimal.
export function keyFrameName(title: string, seconds: number): string {
  return `${title}-${Math.round(seconds * 10) / 10}s`;
}
