// A scripted context for the flow tests: the board lives in a variable, every command answers from a script
// and records its call, and the run can be stopped at any moment.

import type { CanvasProject } from "../../board/boardRecords";
import { counter, image } from "../../board/testBoard";
import type { FlowContext, FramePlayer, PoolEntry, ReverseCommands, ReverseFeature } from "./flowContext";

export interface Notice {
  tone: string;
  title: string;
  message: string;
}

export interface Scripted {
  context: FlowContext;
  board(): CanvasProject;
  notices: Notice[];
  calls: { command: keyof ReverseCommands; request: unknown }[];
  stop(): void;
}

export interface Script {
  pools?: Partial<Record<ReverseFeature, PoolEntry | null>>;
  templates?: Partial<FlowContext["templates"]>;
  transcript?: string | Error;
  // The answer for a picture, by its path.
  prompt?: (path: string) => string | Error;
  script?: string;
}

const entry = (recordId: string): PoolEntry => ({ recordId, modelId: recordId + "-model", hasKey: true });

export function scripted(start: CanvasProject, script: Script = {}): Scripted {
  let board = start;
  let live = true;
  const notices: Notice[] = [];
  const calls: Scripted["calls"] = [];
  const ids = counter("n");
  let saved = 0;
  const answer = async <T,>(value: T | Error): Promise<T> => {
    await Promise.resolve();
    if (value instanceof Error) throw value.message;
    return value;
  };
  const pools: Record<ReverseFeature, PoolEntry | null> = {
    "text.reverse.video.speech": entry("speech"),
    "text.reverse.video.visual": entry("visual"),
    "text.reverse.video.rewrite": entry("rewrite"),
    "text.reverse.image": entry("image"),
    ...script.pools,
  };
  const commands: ReverseCommands = {
    saveFrame: async (dataUrl, name) => {
      calls.push({ command: "saveFrame", request: { dataUrl, name } });
      saved += 1;
      return answer(image(`frame-${saved}`, { name: name + ".jpg", path: `/out/视频反推/${saved}-${name}.jpg`, size: 100 + saved }));
    },
    transcribe: (videoPath, speechModel, modelRecordId) => {
      calls.push({ command: "transcribe", request: { videoPath, speechModel, modelRecordId } });
      return answer(script.transcript ?? "你好");
    },
    analyzeFrame: (request) => {
      calls.push({ command: "analyzeFrame", request });
      const prompt = script.prompt?.(request.frame.path) ?? `prompt of ${request.frame.path}`;
      return answer(prompt).then((text) => ({ frameIndex: request.frameIndex, timestamp: request.frame.timestamp, prompt: text }));
    },
    analyzeImage: (request) => {
      calls.push({ command: "analyzeImage", request });
      const prompt = script.prompt?.(request.frame.path) ?? `prompt of ${request.frame.path}`;
      return answer(prompt).then((text) => ({ frameIndex: request.frameIndex, timestamp: request.frame.timestamp, prompt: text }));
    },
    rewrite: (request) => {
      calls.push({ command: "rewrite", request });
      return answer(script.script ?? "完整脚本");
    },
  };
  const context: FlowContext = {
    project: () => board,
    update: (change) => {
      board = change(board);
    },
    notify: (tone, title, message) => notices.push({ tone, title, message }),
    lookup: (feature) => pools[feature],
    templates: { visual: "画面模板", rewrite: "重写模板", image: "图像模板", ...script.templates },
    fallbackModels: { speech: "whisper-1", visual: "vision", rewrite: "writer" },
    commands,
    newId: ids,
    now: () => "2026-05-01T00:00:00.000Z",
    current: () => live,
  };
  return { context, board: () => board, notices, calls, stop: () => (live = false) };
}

// A player whose pictures are data URLs naming their time.
export function testPlayer(duration: number, failAt: readonly number[] = []): FramePlayer {
  return {
    duration,
    grab: async (seconds) => {
      if (failAt.some((time) => Math.abs(time - seconds) < 1e-9)) throw new Error("seek failed");
      return { dataUrl: `data:image/jpeg;base64,${seconds}`, time: seconds };
    },
  };
}
