// The optimisation control and the undo button of a prompt node.

import { Sparkles, Undo2 } from "lucide-react";
import { useState } from "react";
import { optimizePrompt } from "../../../../bridge/commands/text";
import { errorText } from "../../../../lib/errorText";
import { useApp } from "../../../../state/AppProvider";
import { featureBinding } from "../../../../state/settings/pools";
import type { CanvasNode } from "../../board/boardRecords";
import "../specialNodes.css";
import { replaceNodeIn, useBoardAccess } from "../boardAccess";
import { runMarks, useRunning } from "../runMarks";
import { boardTemplates, planOptimization, storedUndo, undoPrompt, undoTitle, withOptimizedPrompt } from "./promptOptimize";
import { Select } from "../../../../ui/Select";

export function PromptOptimizeControls({ node }: { node: CanvasNode }) {
  const { settings, notify } = useApp();
  const board = useBoardAccess();
  const running = useRunning(node.id);
  const templates = boardTemplates(settings, node);
  const [picked, setPicked] = useState("");
  const templateId = templates.templates.some((entry) => entry.id === picked) ? picked : templates.defaultId || templates.templates[0]?.id || "";
  const noTemplate = templates.templates.length === 0;

  const optimize = async () => {
    const current = board.project().nodes.find((entry) => entry.id === node.id);
    if (!current || runMarks.isRunning(node.id)) return;
    const recordId = typeof current.promptOptimizationModelRecordId === "string" ? current.promptOptimizationModelRecordId : undefined;
    const binding = featureBinding(settings, templates.feature, recordId);
    const decision = planOptimization(board.project(), current, templates, templateId, {
      record: binding ? { recordId: binding.recordId, modelId: binding.modelId, hasKey: binding.keyConfigured } : null,
    });
    if (!decision.ok) {
      notify("info", decision.notice.title, decision.notice.message);
      return;
    }
    const token = runMarks.start(node.id);
    const promptAtStart = current.prompt ?? "";
    if (recordId !== decision.recordId) board.change((project) => replaceNodeIn(project, node.id, (entry) => ({ ...entry, promptOptimizationModelRecordId: decision.recordId })));
    notify("info", "提示词优化已转入后台", "切换页面不会打断此画布节点的优化任务。");
    try {
      const answer = await optimizePrompt({
        prompt: decision.text,
        templateContent: decision.template.content,
        templateName: decision.template.name,
        settings,
        modelRecordId: decision.recordId,
        optimizationKind: templates.kind,
      });
      if (!runMarks.isCurrent(node.id, token)) return;
      board.run.write((project) => replaceNodeIn(project, node.id, (entry) => withOptimizedPrompt(entry, promptAtStart, answer, decision.recordId)));
      notify("success", "提示词优化完成", `已使用“${decision.template.name}”更新该节点。`);
    } catch (failure) {
      if (runMarks.isCurrent(node.id, token)) notify("error", "AI 优化失败", errorText(failure));
    } finally {
      runMarks.finish(node.id, token);
    }
  };

  const undo = () => {
    const undone = undoPrompt(node);
    if (!undone) return;
    board.change((project) => replaceNodeIn(project, node.id, () => undone.node));
    notify("success", undone.notice.title, undone.notice.message);
  };

  return (
    <div className="vl-board-node__row vl-special-optimize">
      <Select
        label="优化模板"
        value={templateId}
        disabled={running || noTemplate}
        title={noTemplate ? "请先配置优化模板" : undefined}
        onChange={setPicked}
      >
        {templates.templates.map((entry) => (
          <option key={entry.id} value={entry.id}>
            {entry.name}
            {entry.id === templates.defaultId ? " · 默认" : ""}
          </option>
        ))}
      </Select>
      <button type="button" className="vl-button" disabled={running || noTemplate} title={noTemplate ? "请先配置优化模板" : "选择优化模板"} onClick={() => void optimize()}>
        <Sparkles size={14} aria-hidden="true" /> {running ? "正在优化" : "智能优化"}
      </button>
      <button type="button" className="vl-button" disabled={!storedUndo(node)} title={undoTitle(node)} onClick={undo}>
        <Undo2 size={14} aria-hidden="true" /> 回退
      </button>
    </div>
  );
}
