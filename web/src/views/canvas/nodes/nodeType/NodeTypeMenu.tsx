// The node-type menu in two places: the board's bar, where an entry adds a node, and the top-left corner of a
// node, where an entry gives an untyped node its kind or switches the node to another.

import { Check, ChevronDown, Plus } from "lucide-react";
import { useContext, useRef, useState } from "react";
import { useApp } from "../../../../state/AppProvider";
import { useDismiss } from "../../../../ui/useDismiss";
import { boardOf, type BoardId, type CanvasNode, type NodeKind } from "../../board/boardRecords";
import { BoardActionsContext } from "../../boardActions";
import { videoNodeDefaults } from "../../imageModel";
import { useBoardAccess } from "../boardAccess";
import { asDetailPageNode } from "../detailPage/detailPageRun";
import { useRunning } from "../runMarks";
import { currentChoice, DETAIL_PAGE_ADDED, nodeTypeMenu, switchNodeType, type NodeTypeChoice } from "./nodeTypeMenu";
import "./nodeType.css";

export function NodePicker({ board, add }: { board: BoardId; add(kind: NodeKind, shape?: (node: CanvasNode) => CanvasNode): void }) {
  const { notify } = useApp();
  return nodeTypeMenu(board).map((entry) => (
    <button
      key={entry.choice}
      type="button"
      className="vl-button"
      title={entry.description}
      onClick={() => {
        if (entry.choice !== "detailPage") return add(entry.choice);
        add("media", asDetailPageNode);
        notify("success", DETAIL_PAGE_ADDED.title, DETAIL_PAGE_ADDED.message);
      }}
    >
      <Plus size={14} aria-hidden="true" /> {entry.label}
    </button>
  ));
}

export function NodeTypeMenu({ node }: { node: CanvasNode }) {
  const { notify, settings } = useApp();
  const board = useBoardAccess();
  const busy = useContext(BoardActionsContext)?.busy.has(node.id) ?? false;
  // A node does not change its kind under a run that will write into it.
  const running = useRunning(node.id) || busy;
  const [open, setOpen] = useState(false);
  const area = useRef<HTMLSpanElement>(null);
  const current = currentChoice(node);

  useDismiss(open, area, () => setOpen(false));

  const pick = (choice: NodeTypeChoice) => {
    setOpen(false);
    const videoParameters = choice === "result" && boardOf(node) === "video" ? { ...videoNodeDefaults(settings) } : undefined;
    const decision = switchNodeType(board.project(), node.id, choice, videoParameters);
    if (!decision.changed) return;
    board.change((latest) => {
      const again = switchNodeType(latest, node.id, choice, videoParameters);
      return again.changed ? again.project : latest;
    });
    if (decision.notice) notify("success", decision.notice.title, decision.notice.message);
  };

  return (
    <span className="vl-node-type nodrag" ref={area}>
      <button
        type="button"
        className="vl-node-type__trigger"
        aria-label="节点类型"
        title="节点类型"
        aria-haspopup="menu"
        aria-expanded={open}
        disabled={running}
        onClick={() => setOpen(!open)}
      >
        <ChevronDown size={14} aria-hidden="true" />
      </button>
      {open ? (
        <span className="vl-node-type__menu" role="menu" aria-label="节点类型">
          {nodeTypeMenu(boardOf(node)).map((entry) => (
            <button
              key={entry.choice}
              type="button"
              role="menuitemradio"
              aria-checked={entry.choice === current}
              title={entry.description}
              onClick={() => pick(entry.choice)}
            >
              <strong>{entry.label}</strong>
              <span>{entry.description}</span>
              {entry.choice === current ? <Check size={14} aria-hidden="true" /> : null}
            </button>
          ))}
        </span>
      ) : null}
    </span>
  );
}
