// Pictures from a <video>: seek, wait for the frame, draw it at the video's own size and export a JPEG.

import type { FramePlayer } from "./flowContext";

const SEEK_WAIT_MS = 1800;
const LOAD_WAIT_MS = 15000;
const JPEG_QUALITY = 0.86;

// Resolves on "seeked" or after the wait, whichever comes first; a player that never reports still yields
// whatever frame it shows.
function seekTo(video: HTMLVideoElement, seconds: number): Promise<void> {
  return new Promise((resolve) => {
    const done = () => {
      clearTimeout(timer);
      video.removeEventListener("seeked", done);
      resolve();
    };
    const timer = setTimeout(done, SEEK_WAIT_MS);
    video.addEventListener("seeked", done);
    video.currentTime = seconds;
  });
}

// WebKit may report "seeked" before the sought picture reaches the element; drawn at once, the canvas gets an
// empty (black) picture. The picture is there when the element presents its next frame.
function framePresented(video: HTMLVideoElement, waitMs: number): Promise<void> {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, waitMs);
    if (typeof video.requestVideoFrameCallback !== "function") return;
    video.requestVideoFrameCallback(() => {
      clearTimeout(timer);
      resolve();
    });
  });
}

function drawFrame(video: HTMLVideoElement): string {
  const canvas = document.createElement("canvas");
  canvas.width = video.videoWidth;
  canvas.height = video.videoHeight;
  const context = canvas.getContext("2d");
  if (!context || canvas.width === 0 || canvas.height === 0) throw new Error("视频画面尚未就绪。");
  context.drawImage(video, 0, 0, canvas.width, canvas.height);
  return canvas.toDataURL("image/jpeg", JPEG_QUALITY);
}

function videoPlayer(video: HTMLVideoElement): FramePlayer {
  return {
    duration: video.duration,
    grab: async (seconds) => {
      video.pause();
      const started = performance.now();
      await seekTo(video, seconds);
      await framePresented(video, Math.max(0, SEEK_WAIT_MS - (performance.now() - started)));
      return { dataUrl: drawFrame(video), time: video.currentTime };
    },
  };
}

// A muted player outside the view, for frames taken while the node shows no loaded preview.
export function hiddenPlayer(url: string): Promise<{ player: FramePlayer; release(): void }> {
  const video = document.createElement("video");
  video.muted = true;
  video.preload = "auto";
  video.crossOrigin = "anonymous";
  video.style.cssText = "position:fixed;left:-10000px;top:0;width:2px;height:2px;opacity:0;pointer-events:none";
  const release = () => {
    video.removeAttribute("src");
    video.load();
    video.remove();
  };
  return new Promise((resolve, reject) => {
    let settled = false;
    const fail = (message: string) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      release();
      reject(message);
    };
    const timer = setTimeout(() => fail("视频加载超时，请检查素材文件是否仍然存在。"), LOAD_WAIT_MS);
    video.addEventListener("error", () => fail("无法加载视频素材，请检查文件路径或格式。"), { once: true });
    video.addEventListener(
      "loadedmetadata",
      () => {
        if (!Number.isFinite(video.duration) || video.duration <= 0) return fail("无法读取视频时长，请更换视频后重试。");
        if (settled) return;
        settled = true;
        clearTimeout(timer);
        resolve({ player: videoPlayer(video), release });
      },
      { once: true },
    );
    document.body.append(video);
    video.src = url;
  });
}

// The preview's duration, and its pictures from a player of the same source that only the capture uses: the
// preview the user sees, with its controls and its place on the zoomed board, gives WebKit's canvas an empty
// picture while the board redraws around it.
export function capturingPlayer(preview: HTMLVideoElement): { player: FramePlayer; release(): void } {
  let loading: ReturnType<typeof hiddenPlayer> | null = null;
  return {
    player: {
      duration: preview.duration,
      grab: async (seconds) => {
        loading ??= hiddenPlayer(preview.currentSrc || preview.src);
        return (await loading).player.grab(seconds);
      },
    },
    release: () => void loading?.then((loaded) => loaded.release(), () => undefined),
  };
}
