// What the reverse flows reach outside themselves: the board, the commands, the model pools and the user's
// notices. The node view supplies the real ones; tests supply scripted ones.

import type { FrameAnalysisRequest, ScriptRewriteRequest } from "../../../../bridge/commands/text";
import type { MediaReference, ReverseFrameAnalysisResult } from "../../../../bridge/workRecords";
import type { CanvasProject } from "../../board/boardRecords";

export type ReverseFeature = "text.reverse.video.speech" | "text.reverse.video.visual" | "text.reverse.video.rewrite" | "text.reverse.image";

// A feature's pool entry: the record the node picked or the pool's default.
export interface PoolEntry {
  recordId: string;
  modelId: string;
  hasKey: boolean;
}

export interface ReverseCommands {
  saveFrame(dataUrl: string, name: string): Promise<MediaReference>;
  transcribe(videoPath: string, speechModel: string, modelRecordId?: string): Promise<string>;
  analyzeFrame(request: FrameAnalysisRequest & { total: number }): Promise<ReverseFrameAnalysisResult>;
  analyzeImage(request: FrameAnalysisRequest): Promise<ReverseFrameAnalysisResult>;
  rewrite(request: ScriptRewriteRequest): Promise<string>;
}

export interface ReverseTemplates {
  visual: string;
  rewrite: string;
  image: string;
}

// The settings' models, used when a pool entry carries no model id.
export interface FallbackModels {
  speech: string;
  visual: string;
  rewrite: string;
}

export type Tone = "success" | "error" | "info";

export interface FlowContext {
  project(): CanvasProject;
  update(change: (project: CanvasProject) => CanvasProject): void;
  notify(tone: Tone, title: string, message: string): void;
  lookup(feature: ReverseFeature, recordId?: string): PoolEntry | null;
  templates: ReverseTemplates;
  fallbackModels: FallbackModels;
  commands: ReverseCommands;
  newId(): string;
  now(): string;
  // False once the run was stopped or replaced: the flow then ends quietly without writing.
  current(): boolean;
}

// A video the flows can take pictures from: seek, wait, draw.
export interface FramePlayer {
  duration: number;
  // The picture at (about) `seconds` as a JPEG data URL, with the time the player actually shows.
  grab(seconds: number): Promise<{ dataUrl: string; time: number }>;
}

export class StoppedRun extends Error {
  constructor() {
    super("stopped");
  }
}

// Ends a flow at an await point once its run is no longer current.
export function stillCurrent(context: FlowContext) {
  if (!context.current()) throw new StoppedRun();
}
