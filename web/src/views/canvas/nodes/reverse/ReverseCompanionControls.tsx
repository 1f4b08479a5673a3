// What reverse analysis adds to other nodes: the start buttons of a reverse node's companions, the "画面反推"
// button with its model and progress on prompt nodes of the video board, retries of failed items, and
// "图像反推" on image nodes.

import { RotateCcw, ScanSearch, Sparkles } from "lucide-react";
import { useContext } from "react";
import { useApp } from "../../../../state/AppProvider";
import { featureBinding } from "../../../../state/settings/pools";
import { boardOf, isImageNode, type CanvasNode } from "../../board/boardRecords";
import { BoardActionsContext } from "../../boardActions";
import { analysisHeading, analysisKindOf, analysisRecordId, imagesReaching } from "./analysis";
import { companionRole, owningReverseNode } from "./companions";
import { ModelPicker } from "./ModelPicker";
import { nodePictures } from "./reverseFlows";
import { nodeIn, patchNode, patchReverse, reverseStateOf, stepsOf, type AnalysisPromptItem, type StepName, type VisualAnalysis } from "./reverseRecords";
import { useActiveRuns } from "./runRegistry";
import { useReverseFlows } from "./useReverseFlows";
import "./reverse.css";

const COMPANION_STEPS = {
  frames: { step: "frames", busy: "取帧中" },
  transcript: { step: "transcript", busy: "识别中" },
  script: { step: "rewrite", busy: "重写中" },
} as const satisfies Record<string, { step: StepName; busy: string }>;

export function ReverseCompanionControls({ node }: { node: CanvasNode }) {
  const actions = useContext(BoardActionsContext)!;
  const project = actions.project();
  const role = companionRole(project, node.id);
  const showAnalysis = node.kind === "prompt" && boardOf(node) === "video";
  const showImageReverse = isImageNode(node) && role === null;
  if (!role && !showAnalysis && !showImageReverse) return null;
  return (
    <div className="vl-reverse-companion">
      {role && role.part !== "visual" ? <StepButton reverseId={role.reverseId} part={role.part} /> : null}
      {showAnalysis ? <AnalysisControls node={node} /> : null}
      {showImageReverse ? <ImageReverseButton node={node} /> : null}
    </div>
  );
}

function StepButton({ reverseId, part }: { reverseId: string; part: keyof typeof COMPANION_STEPS }) {
  const actions = useContext(BoardActionsContext)!;
  const flows = useReverseFlows();
  const runs = useActiveRuns();
  const reverse = nodeIn(actions.project(), reverseId);
  const state = reverseStateOf(reverse);
  const { step, busy } = COMPANION_STEPS[part];
  const own = runs.get(reverseId);
  const running = own !== undefined || (state.visualPromptNodeId !== undefined && runs.has(state.visualPromptNodeId));
  const label = own?.kind === step || (own?.kind === "full" && stepsOf(state)[step] === "running") ? busy : stepsOf(state)[step] === "pending" ? "开始" : "再次运行";
  const start = part === "frames" ? flows.framesOnly : part === "transcript" ? flows.transcriptOnly : flows.rewriteOnly;
  return (
    <button type="button" className="vl-button" data-companion-step={step} disabled={running} onClick={() => void start(reverseId)}>
      <Sparkles size={14} aria-hidden="true" /> {label}
    </button>
  );
}

function AnalysisControls({ node }: { node: CanvasNode }) {
  const { settings } = useApp();
  const actions = useContext(BoardActionsContext)!;
  const flows = useReverseFlows();
  const runs = useActiveRuns();
  const project = actions.project();
  const owner = owningReverseNode(project, node.id);
  const kind = analysisKindOf(node);
  const run = runs.get(node.id);
  const running = run !== undefined || (owner !== undefined && runs.has(owner.id));
  const analysis = node.visualAnalysis as VisualAnalysis | undefined;
  const pictures = imagesReaching(project, node).length;
  const items = (node.promptItems ?? []) as AnalysisPromptItem[];
  const feature = kind === "image" ? "text.reverse.image" : "text.reverse.video.visual";
  const recordId = analysisRecordId(project, node);
  const model = featureBinding(settings, feature, recordId)?.name ?? "";
  const pick = (value: string) =>
    actions.update((current) =>
      owner
        ? patchReverse(current, owner.id, () => ({ visualModelRecordId: value }))
        : patchNode(current, node.id, () => ({ reverseAnalysisModelRecordId: value })),
    );
  return (
    <>
      <ModelPicker feature={feature} label={kind === "image" ? "图像反推模型" : "画面反推模型"} value={recordId} disabled={running} onChange={pick} />
      <button
        type="button"
        className="vl-button"
        data-analysis-button={node.id}
        disabled={running}
        title={pictures > 0 ? `并行反推 ${pictures} 张上游图片` : "接入图片后进行画面反推"}
        onClick={() => void flows.promptAnalysis(node.id)}
      >
        <ScanSearch size={14} aria-hidden="true" /> {analysis?.status === "analyzing" && run ? `${analysis.completed}/${analysis.total}` : "画面反推"}
      </button>
      {analysis && analysis.total > 0 ? (
        <div className="vl-reverse-analysis" data-analysis-state={analysis.status}>
          <strong>{analysisHeading(kind, analysis, run?.kind === "retry")}</strong>
          <span>
            {analysis.completed}/{analysis.total} · {model}
          </span>
          <progress max={analysis.total} value={analysis.completed} />
        </div>
      ) : null}
      {items.some((item) => item.status === "failed") ? (
        <ul className="vl-reverse-retries">
          {items.map((item, index) =>
            item.status === "failed" ? (
              <li key={item.id} title={item.error}>
                <span>{item.title || `画面 ${index + 1}`}</span>
                <button type="button" className="vl-button vl-button--quiet" disabled={running} onClick={() => void flows.retryItem(node.id, item.id)}>
                  <RotateCcw size={13} aria-hidden="true" /> 重试
                </button>
              </li>
            ) : null,
          )}
        </ul>
      ) : null}
    </>
  );
}

function ImageReverseButton({ node }: { node: CanvasNode }) {
  const actions = useContext(BoardActionsContext)!;
  const flows = useReverseFlows();
  const runs = useActiveRuns();
  if (nodePictures(actions.project(), node.id).length === 0) return null;
  return (
    <button type="button" className="vl-button" disabled={runs.has(node.id)} onClick={() => void flows.imageReverse(node.id)}>
      <ScanSearch size={14} aria-hidden="true" /> 图像反推
    </button>
  );
}
