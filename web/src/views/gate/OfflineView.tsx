// The offline view: a read-only look at the canvas projects on this computer until the platform answers again.

import { LogOut, RefreshCw } from "lucide-react";
import { useEffect, useState } from "react";
import { ErrorLine, NoticeLine, useFormAction } from "../../ui/formParts";
import { loadCanvasProjects } from "../../bridge/commands/projects";
import { useApp } from "../../state/AppProvider";
import { errorText } from "../../lib/errorText";
import { AccountBrand } from "./AccountBrand";
import { localProjects, nodeDetail, nodeKindLabel, projectSummary, shownNodes, type LocalProject } from "./offlineProjects";

export const RECONNECTING_NOTICE = "正在重新连接 Velmora 账号服务…";

export function OfflineView() {
  const { settings, refreshAccount, logout } = useApp();
  const [projects, setProjects] = useState<LocalProject[]>([]);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const reconnection = useFormAction();

  useEffect(() => {
    let alive = true;
    loadCanvasProjects().then(
      (values) => {
        if (!alive) return;
        const list = localProjects(values);
        setProjects(list);
        setSelectedId(list[0]?.id ?? null);
      },
      (failure) => console.warn("Unable to read the local canvas projects:", errorText(failure)),
    );
    return () => {
      alive = false;
    };
  }, []);

  // While the platform stays away the view stays, saying what the attempt met; once it answers the gate moves on.
  const reconnect = () => reconnection.run(refreshAccount);

  const selected = projects.find((project) => project.id === selectedId);
  return (
    <div className="vl-gate-screen vl-offline">
      <header className="vl-gate-topbar">
        <AccountBrand />
        <span className="vl-gate-status vl-gate-status--offline">
          <span className="vl-gate-status__dot" aria-hidden="true" />
          离线只读
        </span>
        <div className="vl-offline__actions">
          <button type="button" className="vl-button" disabled={reconnection.running} onClick={() => void reconnect()}>
            <RefreshCw className={reconnection.running ? "vl-spin" : undefined} size={14} aria-hidden="true" />
            重新连接
          </button>
          <button type="button" className="vl-button vl-button--quiet" aria-label="退出账号" title="退出账号" onClick={() => void logout().catch(() => undefined)}>
            <LogOut size={15} aria-hidden="true" />
          </button>
        </div>
      </header>
      <div className="vl-offline__status">
        <NoticeLine text={reconnection.running ? RECONNECTING_NOTICE : ""} />
        <ErrorLine text={reconnection.running ? "" : reconnection.error} />
      </div>
      <div className="vl-offline__body">
        <aside className="vl-offline__list">
          <h2>本地项目</h2>
          <p>离线时只能查看文字和节点结构。</p>
          {projects.length === 0 ? <p className="vl-offline__empty">这台电脑上还没有画布项目。</p> : null}
          {projects.map((project) => (
            <button
              key={project.id}
              type="button"
              className={"vl-offline__project" + (project.id === selectedId ? " vl-offline__project--selected" : "")}
              aria-pressed={project.id === selectedId}
              onClick={() => setSelectedId(project.id)}
            >
              <strong>{project.name}</strong>
              <span>{projectSummary(project)}</span>
            </button>
          ))}
        </aside>
        <section className="vl-offline__detail">
          {selected ? (
            <>
              <header>
                <span className="vl-offline__caption">只读项目</span>
                <h2>{selected.name}</h2>
                <span className="vl-offline__lock">禁止编辑</span>
              </header>
              <div className="vl-offline__nodes">
                {shownNodes(selected).map((node) => {
                  const detail = nodeDetail(node, settings.imageAiModel);
                  return (
                    <article key={node.id} className="vl-offline__node">
                      <span className="vl-offline__kind">
                        {node.board === "image" ? "图像" : "视频"} · {nodeKindLabel(node)}
                      </span>
                      <h3>{node.title}</h3>
                      {node.prompt ? <p>{node.prompt}</p> : null}
                      {node.kind === "imageEdit" && node.imageEditInstruction ? <p>{node.imageEditInstruction}</p> : null}
                      {detail ? <small>{detail}</small> : null}
                    </article>
                  );
                })}
              </div>
            </>
          ) : (
            <p className="vl-offline__empty">选择一个项目查看</p>
          )}
        </section>
      </div>
    </div>
  );
}
