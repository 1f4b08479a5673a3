// A stand-in for the program's bridge object in page tests: it records every call and answers from handlers
// the test gives, rejecting unknown commands with the program's bare text.

import type { VelmoraBridge } from "../ipc";

export interface RecordedCall {
  cmd: string;
  args: Record<string, unknown>;
}

export type CommandHandler = (args: Record<string, unknown>) => unknown;

export interface FakeBridge {
  calls: RecordedCall[];
  commands(): string[];
  // Hands a program event to the listeners of the page.
  emit(event: string, payload: unknown): void;
  remove(): void;
}

export function installFakeBridge(handlers: Record<string, CommandHandler> = {}): FakeBridge {
  const calls: RecordedCall[] = [];
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const bridge: VelmoraBridge = {
    async invoke(cmd, args) {
      const plain = structuredClone((args ?? {}) as Record<string, unknown>);
      calls.push({ cmd, args: plain });
      const handler = handlers[cmd];
      if (!handler) throw `Command ${cmd} not found`;
      return structuredClone(await handler(plain));
    },
    async listen(event, handler) {
      const set = listeners.get(event) ?? new Set();
      listeners.set(event, set);
      set.add(handler);
      return () => set.delete(handler);
    },
  };
  window.__velmora = bridge;
  return {
    calls,
    commands: () => calls.map((call) => call.cmd),
    emit: (event, payload) => listeners.get(event)?.forEach((handler) => handler(payload)),
    remove: () => {
      delete window.__velmora;
    },
  };
}
