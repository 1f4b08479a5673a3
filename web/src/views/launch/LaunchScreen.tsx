// The launch screen shown while the page state gets ready: a framed badge with the mark drawn stroke by stroke,
// the word mark, a progress bar and the turning status phrases. Everything but the status is decoration.

import { PAGE_VERSION } from "../../state/appVersion";
import { BrandMark } from "../../ui/BrandMark";
import "./launch.css";

const PHRASES = ["加载本地工作区", "加载创作配置", "准备生成引擎"];

export function LaunchScreen({ leaving }: { leaving: boolean }) {
  return (
    <div className={"vl-launch" + (leaving ? " vl-launch--leaving" : "")} role="region" aria-label="Velmora AI 正在启动">
      <div className="vl-launch__frame" aria-hidden="true">
        <span className="vl-launch__line vl-launch__line--top" />
        <span className="vl-launch__line vl-launch__line--right" />
        <span className="vl-launch__line vl-launch__line--bottom" />
        <span className="vl-launch__line vl-launch__line--left" />
        <span className="vl-launch__corner vl-launch__corner--nw" />
        <span className="vl-launch__corner vl-launch__corner--ne" />
        <span className="vl-launch__corner vl-launch__corner--sw" />
        <span className="vl-launch__corner vl-launch__corner--se" />
      </div>
      <div className="vl-launch__center">
        <div className="vl-launch__badge" aria-hidden="true">
          <BrandMark size={64} className="vl-launch__mark" />
          <span className="vl-launch__scan" />
        </div>
        <div className="vl-launch__wordmark" aria-hidden="true">
          <strong>Velmora</strong>
          <span>AI 创作工作台</span>
        </div>
        <div className="vl-launch__progress" aria-hidden="true">
          <span />
        </div>
        <p className="vl-launch__status" role="status">
          <span className="vl-launch__dot" aria-hidden="true" />
          <span className="vl-launch__phrases" aria-hidden="true">
            {PHRASES.map((phrase) => (
              <span key={phrase}>{phrase}</span>
            ))}
          </span>
          <span className="vl-visually-hidden">正在准备创作空间</span>
        </p>
      </div>
      <footer className="vl-launch__footer" aria-hidden="true">
        <span>LOCAL AI WORKSTATION</span>
        <span>v{PAGE_VERSION}</span>
      </footer>
    </div>
  );
}
