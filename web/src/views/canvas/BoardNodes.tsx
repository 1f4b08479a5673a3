// The views of each node kind on the board, and the React Flow node types they are drawn as. The chrome they
// share is NodeFrame; they read their record and report edits through the board's actions, keeping no state.

import { NodeResizer, type NodeProps } from "@xyflow/react";
import { Download, Eye, FolderDown, ImagePlus, Layers, Play, Sparkles, Wand2 } from "lucide-react";
import { localMediaUrl } from "../../bridge/media";
import type { MediaReference } from "../../bridge/workRecords";
import { useApp } from "../../state/AppProvider";
import { boardOf, isDetailPageNode, KIND_DESCRIPTIONS, SIZE_LIMITS, type CanvasNode } from "./board/boardRecords";
import { resizeNode } from "./board/boardEdits";
import { liveResize } from "./liveResize";
import { resultLine } from "./board/imageRun";
import { promptItemTitle } from "./board/nodeInputs";
import { DetailPageNodeView } from "./nodes/detailPage/DetailPageNodeView";
import { ImageProcessingControls } from "./nodes/imageProcessing/ImageProcessingControls";
import { saveNodeImages, saveNodeResult } from "./nodes/resultSaving";
import { NodeThumbs, useMediaPreview } from "./nodes/mediaPreview/MediaPreview";
import { PromptOptimizeControls } from "./nodes/promptOptimize/PromptOptimizeControls";
import { normalImageSize, normalResolution, resolutionOptions, sizeOptions } from "./board/imageParameters";
import { ReverseCompanionControls, ReverseNodeView } from "./nodes/reverse";
import { StoryboardNodeView } from "./nodes/storyboard/StoryboardNodeView";
import { VideoOutputControls } from "./nodes/videoOutput/VideoOutputControls";
import { useBoardActions, type BoardFlowNode } from "./boardActions";
import { Frame } from "./NodeFrame";
import { shownImageModel } from "./imageModel";
import { Select } from "../../ui/Select";

function Thumbs({ node }: { node: CanvasNode }) {
  return <NodeThumbs references={node.references ?? []} title={node.title} />;
}

function LayerEditorButton({ id, reference }: { id: string; reference: MediaReference | undefined }) {
  const { openLayerEditor } = useBoardActions();
  if (!reference || reference.kind !== "image" || !openLayerEditor) return null;
  return (
    <button type="button" className="vl-button" onClick={() => openLayerEditor(id, reference)}>
      <Layers size={14} aria-hidden="true" /> 图层编辑
    </button>
  );
}

export function PromptNodeView({ data }: NodeProps<BoardFlowNode>) {
  const { node } = data;
  const actions = useBoardActions();
  return (
    <Frame node={node}>
      <textarea
        aria-label="提示词"
        value={node.prompt ?? ""}
        placeholder="输入提示词"
        onChange={(event) => actions.edit(node.id, { prompt: event.target.value })}
      />
      {(node.promptItems ?? []).length > 0 ? (
        <ol className="vl-board-node__items">
          {(node.promptItems ?? []).map((item, index) => (
            <li key={item.id} className={item.status === "failed" ? "vl-board-node__item--failed" : undefined} title={item.error}>
              <strong>{promptItemTitle(item, index)}</strong> {item.content}
            </li>
          ))}
        </ol>
      ) : null}
      <Thumbs node={node} />
      <PromptOptimizeControls node={node} />
      {boardOf(node) === "image" ? (
        <button type="button" className="vl-button" disabled={actions.busy.has(node.id)} onClick={() => actions.textToImage(node.id)}>
          <Sparkles size={14} aria-hidden="true" /> 文生图
        </button>
      ) : null}
      {boardOf(node) === "image" ? (
        <button type="button" className="vl-button" disabled={actions.busy.has(node.id)} onClick={() => actions.editImage(node.id)}>
          <Wand2 size={14} aria-hidden="true" /> 图像编辑
        </button>
      ) : null}
      <ReverseCompanionControls node={node} />
    </Frame>
  );
}

export function MediaNodeView({ data }: NodeProps<BoardFlowNode>) {
  const { node } = data;
  const actions = useBoardActions();
  return (
    <Frame node={node}>
      <Thumbs node={node} />
      <LayerEditorButton id={node.id} reference={(node.references ?? []).find((reference) => reference.kind === "image")} />
      <button type="button" className="vl-button" onClick={() => actions.addMedia(node.id)}>
        <ImagePlus size={14} aria-hidden="true" /> 添加素材
      </button>
      <ImageProcessingControls node={node} />
      <ReverseCompanionControls node={node} />
    </Frame>
  );
}

// The result said to be "可直接预览或下载" is previewed and saved from here; a run of several pictures also as one ZIP.
function ResultSaveButtons({ node, output }: { node: CanvasNode; output: MediaReference }) {
  const { notify } = useApp();
  const { dialog, preview } = useMediaPreview(node.title);
  const images = (node.resultOutputs ?? []).filter((reference) => reference.kind === "image");
  return (
    <div className="vl-board-node__row">
      <button type="button" className="vl-button" onClick={() => preview(output)}>
        <Eye size={14} aria-hidden="true" /> 预览
      </button>
      <button type="button" className="vl-button" onClick={() => void saveNodeResult(output, node.title, notify)}>
        <Download size={14} aria-hidden="true" /> 下载
      </button>
      {images.length > 1 ? (
        <button type="button" className="vl-button" onClick={() => void saveNodeImages(images, node.title, notify)}>
          <FolderDown size={14} aria-hidden="true" /> 保存全部图片
        </button>
      ) : null}
      {dialog}
    </div>
  );
}

export function ResultNodeView({ data }: NodeProps<BoardFlowNode>) {
  const { node, result } = data;
  const actions = useBoardActions();
  if (boardOf(node) !== "image") {
    return (
      <Frame node={node}>
        <VideoOutputControls node={node} />
      </Frame>
    );
  }
  const parameters = node.imageParameters ?? { size: "auto", resolution: "2k", model: "" };
  const output = node.resultOutput;
  const models = actions.imageModels;
  const picked = shownImageModel(models, parameters);
  const facts = { protocol: picked?.protocol ?? "", model: picked?.modelId ?? parameters.model };
  const pick = (recordId: string) => {
    const chosen = models.find((entry) => entry.recordId === recordId);
    if (!chosen) return;
    const next = { protocol: chosen.protocol, model: chosen.modelId };
    actions.edit(node.id, {
      imageParameters: {
        size: normalImageSize(parameters.size, next),
        resolution: normalResolution(parameters.resolution, next),
        model: chosen.modelId,
        modelRecordId: chosen.recordId,
      },
    });
  };
  return (
    <Frame node={node}>
      <Thumbs node={node} />
      <button type="button" className="vl-button" onClick={() => actions.addMedia(node.id)}>
        <ImagePlus size={14} aria-hidden="true" /> 添加素材
      </button>
      <Select label="图像模型" className="vl-board-node__model" value={picked?.recordId ?? ""} onChange={pick}>
        {models.map((entry) => (
          <option key={entry.recordId} value={entry.recordId}>
            {entry.name || entry.modelId}
          </option>
        ))}
      </Select>
      <ImageProcessingControls node={node} />
      <div className="vl-board-node__row">
        <Select
          label="画幅"
          value={normalImageSize(parameters.size, facts)}
          onChange={(value) => actions.edit(node.id, { imageParameters: { ...parameters, size: value } })}
        >
          {sizeOptions(facts).map((size) => (
            <option key={size} value={size}>
              {size === "auto" ? "自动" : size}
            </option>
          ))}
        </Select>
        <Select
          label="画质"
          value={normalResolution(parameters.resolution, facts)}
          onChange={(value) => actions.edit(node.id, { imageParameters: { ...parameters, resolution: value } })}
        >
          {resolutionOptions(facts).map(([value, label]) => (
            <option key={value} value={value}>
              {label}
            </option>
          ))}
        </Select>
        <button type="button" className="vl-button vl-button--primary" disabled={actions.busy.has(node.id)} onClick={() => actions.runImage(node.id)}>
          <Play size={14} aria-hidden="true" /> 生成
        </button>
      </div>
      {output ? (
        <figure className="vl-board-node__output">
          <img src={localMediaUrl(output.path)} alt={node.title} />
          <LayerEditorButton id={node.id} reference={output} />
          <ResultSaveButtons node={node} output={output} />
          <figcaption>
            {resultLine({
              ...result,
              requestedSize: parameters.size,
              resolution: parameters.resolution,
            })}
          </figcaption>
        </figure>
      ) : null}
      <ReverseCompanionControls node={node} />
    </Frame>
  );
}

// The older kinds say what became of them.
export function OtherNodeView({ data }: NodeProps<BoardFlowNode>) {
  const description = data.node.kind ? KIND_DESCRIPTIONS[data.node.kind] : undefined;
  return (
    <Frame node={data.node}>
      {description ? <p className="vl-board-node__note">{description}</p> : null}
      <Thumbs node={data.node} />
    </Frame>
  );
}

// Every kind of node takes resize handles while it is selected; the handles sit beside the node's own view.
function resizable(View: (props: NodeProps<BoardFlowNode>) => React.ReactNode) {
  return function ResizableNode(props: NodeProps<BoardFlowNode>) {
    const { update } = useBoardActions();
    return (
      <>
        <NodeResizer
          isVisible={props.selected}
          {...SIZE_LIMITS}
          onResize={(_event, box) => liveResize.show({ id: props.id, x: box.x, y: box.y, width: box.width, height: box.height })}
          onResizeEnd={(_event, box) => {
            update((project) => resizeNode(project, props.id, box));
            liveResize.show(null);
          }}
        />
        <View {...props} />
      </>
    );
  };
}

export const NODE_TYPES = {
  prompt: resizable(PromptNodeView),
  media: resizable(MediaNodeView),
  result: resizable(ResultNodeView),
  reverse: resizable(ReverseNodeView),
  other: resizable(OtherNodeView),
  storyboard: resizable(StoryboardNodeView),
  detailPage: resizable(DetailPageNodeView),
};

export function flowType(node: CanvasNode): keyof typeof NODE_TYPES {
  if (node.kind === "storyboard") return "storyboard";
  if (isDetailPageNode(node)) return "detailPage";
  return node.kind === "prompt" || node.kind === "media" || node.kind === "result" || node.kind === "reverse" ? node.kind : "other";
}
