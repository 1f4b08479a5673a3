// The page's access to the program's bridge object, which the program injects before the page starts.

export type Unlisten = () => void;

export interface VelmoraBridge {
  invoke(cmd: string, args?: unknown): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<Unlisten>;
  // The local media server's URL prefix (see localMediaUrl); the program always sets it.
  mediaBase?: string;
  // The platform service of this run (see platformBaseUrl); the program always sets it.
  platformBase?: string;
}

declare global {
  interface Window {
    __velmora?: VelmoraBridge;
  }
}

// Without the bridge the page runs as a plain web page (a browser preview).
export function desktopBridge(): VelmoraBridge | undefined {
  return typeof window === "undefined" ? undefined : window.__velmora;
}

export function isDesktop(): boolean {
  return desktopBridge() !== undefined;
}

// A rejected call carries the program's text as a bare string.
export async function invoke<T>(cmd: string, args?: Record<string, unknown>): Promise<T> {
  const bridge = desktopBridge();
  if (!bridge) throw "desktop bridge unavailable";
  return (await bridge.invoke(cmd, args ?? {})) as T;
}

export async function listen<T>(event: string, handler: (payload: T) => void): Promise<Unlisten> {
  const bridge = desktopBridge();
  if (!bridge) return () => {};
  return bridge.listen(event, (payload) => handler(payload as T));
}
